// How database calls wait, stop and fail: a stop asked for while the server holds a lock or
// while its backend is frozen, links lost before and after the server had the statement,
// idle connections the server closed, and the messages the user reads.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/ScopeExit.h"
#include "data/pg/Connection.h"
#include "data/pg/HostLookup.h"
#include "data/pg/Messages.h"
#include "data/pg/Statement.h"
#include "data/pg/Wait.h"
#include "tests/data/SilentResolver.h"
#include "tests/data/TestDb.h"
#include "tests/support/TcpProxy.h"

using namespace vantrel;
using namespace vantrel::pg;
using vantrel::test::adminSettings;
using vantrel::test::PgServer;
using vantrel::test::tavSettings;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Waits with poll() and, stopAfter into the outermost call, asks it to stop (stops times, one
// stopInterval apart), as a user pressing Esc would. Calls made by beforeStop nest and wait
// plainly.
class StoppingWaiter : public Waiter {
  public:
    milliseconds stopAfter{500};
    milliseconds stopInterval{1000};
    int stops = 1;
    std::function<void()> beforeStop;
    Clock::time_point lastStop;
    std::vector<std::string> whats;

    StoppingWaiter() { setWaiter(this); }
    ~StoppingWaiter() override { setWaiter(nullptr); }

    void begin(const std::string& what) override {
        if (depth_++ == 0) {
            start_ = Clock::now();
            given_ = 0;
            whats.push_back(what);
        }
    }
    void end() override { --depth_; }
    Wake wait(int socket, bool read, bool write, milliseconds timeout) override {
        if (depth_ != 1 || given_ >= stops) return poll_.wait(socket, read, write, timeout);
        const auto due = start_ + stopAfter + given_ * stopInterval;
        auto left = std::chrono::duration_cast<milliseconds>(due - Clock::now());
        if (left.count() <= 0) {
            if (given_ == 0 && beforeStop) beforeStop();
            ++given_;
            lastStop = Clock::now();
            return Wake::Stop;
        }
        if (timeout.count() >= 0 && timeout < left) left = timeout;
        return poll_.wait(socket, read, write, left);
    }

  private:
    PollWaiter poll_;
    int depth_ = 0;
    int given_ = 0;
    Clock::time_point start_;
};

class PgWaitTest : public ::testing::Test {
  protected:
    PgServer& server = PgServer::tls();
    std::string db = server.createDatabase("wait");

    void sql(const std::string& text) { server.exec(db, text); }
    // The server process of the tav session in db that is running a statement; with a wait
    // event, once it waits on that. A session shows as active from the statement's first
    // message on, before the server has its parameters: a statement known to be whole on the
    // server is one that already waits inside what it runs.
    int activeBackend(const std::string& waitEvent = {}) {
        for (int i = 0; i < 100; ++i) {
            Connection admin(adminSettings(server, "postgres"));
            Statement s(admin, "pid",
                        "select pid from pg_stat_activity where usename = 'tav' and datname = :db "
                        "and state = 'active' and (:ev = '' or wait_event = :ev)");
            s.setParam("db", db);
            s.setParam("ev", waitEvent);
            s.open();
            if (s.rowCount() > 0) return std::stoi(s.fieldText("pid"));
            std::this_thread::sleep_for(milliseconds(20));
        }
        return -1;
    }
    std::string scalar(const std::string& text) {
        Connection admin(adminSettings(server, db));
        Statement s(admin, "scalar", text);
        s.open();
        return s.rowCount() ? s.fieldText(std::string(s.result().columnName(0))) : "(none)";
    }
};

TEST(PgMessages, LibpqsOwnMessagesReadAsSentences) {
    struct Case {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"server closed the connection unexpectedly\n\tThis probably means the server terminated "
         "abnormally\n\tbefore or while processing the request.\nserver closed the connection "
         "unexpectedly\n\tThis probably means the server terminated abnormally\n\tbefore or while "
         "processing the request.\n",
         "server closed the connection unexpectedly\nThis probably means the server terminated "
         "abnormally before or while processing the request."},
        {"connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the "
         "server running on that host and accepting TCP/IP connections?\n",
         "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\nIs the server "
         "running on that host and accepting TCP/IP connections?"},
        {"could not receive data from server: Connection timed out\n",
         "could not receive data from server: Connection timed out"},
        {"SSL connection has been closed unexpectedly\n\n",
         "SSL connection has been closed unexpectedly"},
        // The severity libpq writes before a server's message goes, on every line it opens and
        // after the lead-in of a failed connection.
        {"FATAL:  sorry, too many clients already\n", "sorry, too many clients already"},
        {"connection to server at \"db.example\" (10.0.0.7), port 5432 failed: FATAL:  sorry, "
         "too many clients already\n",
         "connection to server at \"db.example\" (10.0.0.7), port 5432 failed: sorry, too many "
         "clients already"},
        {"PANIC:  could not write to file \"pg_wal/xlogtemp.42\": No space left on device\n",
         "could not write to file \"pg_wal/xlogtemp.42\": No space left on device"},
        {"ERROR:  relation \"eu\" does not exist\n", "relation \"eu\" does not exist"},
        {"FATAL:  terminating connection due to administrator command\nserver closed the "
         "connection unexpectedly\n\tThis probably means the server terminated "
         "abnormally\n\tbefore "
         "or while processing the request.\n",
         "terminating connection due to administrator command\nserver closed the connection "
         "unexpectedly\nThis probably means the server terminated abnormally before or while "
         "processing the request."},
        // The same line with and without its severity is said once.
        {"FATAL:  the database system is shutting down\nthe database system is shutting down\n",
         "the database system is shutting down"},
        // Elsewhere the words are the message's own, and so is a severity libpq did not write.
        {"role \"FATAL:  x\" does not exist\n", "role \"FATAL:  x\" does not exist"},
        {"connection to server at \"h\", port 1 failed: could not read \"ERROR:  y\"\n",
         "connection to server at \"h\", port 1 failed: could not read \"ERROR:  y\""},
        {"WARNING:  there is no transaction in progress\n",
         "WARNING:  there is no transaction in progress"},
        {"FATAL: one space\nfatal:  lower case\n", "FATAL: one space\nfatal:  lower case"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(connectionMessage(c.raw), c.shown) << c.raw;
}

TEST_F(PgWaitTest, ServerErrorsShowTheirMessageDetailAndHintWithoutLibpqsWrapping) {
    sql(R"(CREATE FUNCTION fails() RETURNS int LANGUAGE plpgsql AS $$
           BEGIN RAISE EXCEPTION 'Randul 7: data_doc invalida ''31.02.2024'''
               USING DETAIL = 'in coloana M', HINT = 'scrieti data ca zz.ll.aaaa'; END $$;
           GRANT EXECUTE ON FUNCTION fails() TO tav;)");
    Connection con(tavSettings(server, db));
    const struct {
        const char* sql;
        const char* message;
    } cases[] = {
        {"select * from eu ;", "relation \"eu\" does not exist"},
        {"select fails()",
         "Randul 7: data_doc invalida '31.02.2024'\nDETAIL: in coloana M\nHINT: scrieti data ca "
         "zz.ll.aaaa"},
        {"select 1 frm x", "syntax error at or near \"x\""},
        {"select 1/0", "division by zero"},
    };
    for (const auto& c : cases) {
        try {
            con.exec(c.sql, {});
            ADD_FAILURE() << c.sql;
        } catch (const LinkLostError&) {
            ADD_FAILURE() << "not a lost link: " << c.sql;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.sql;
        }
    }
    EXPECT_EQ(con.exec("select 'still usable'", {}).value(0, 0), "still usable");
}

TEST_F(PgWaitTest, AStopCancelsAStatementWaitingForALockAndTheConnectionStaysUsable) {
    sql("CREATE TABLE t(n int); INSERT INTO t VALUES (1); GRANT SELECT ON t TO tav;");
    Connection holder(adminSettings(server, db));
    holder.exec("BEGIN", {});
    holder.exec("LOCK TABLE t IN ACCESS EXCLUSIVE MODE", {});

    Connection con(tavSettings(server, db));
    StoppingWaiter waiter;
    Statement s(con, "dsT", "select n from t");
    const auto start = Clock::now();
    try {
        s.open();
        FAIL() << "the lock should hold the statement";
    } catch (const StoppedError& e) {
        EXPECT_EQ(std::string(e.what()), canceledMessage);
    } catch (const Error& e) {
        FAIL() << "the server confirmed the stop, which is no other failure: " << e.what();
    }
    EXPECT_LT(secondsSince(start), 2.5);
    EXPECT_EQ(waiter.whats, std::vector<std::string>{"dsT"});
    holder.exec("COMMIT", {});
    waiter.stops = 0;
    s.open();
    EXPECT_EQ(s.fieldText("n"), "1");
}

TEST_F(PgWaitTest, AStopTheFrozenServerCannotConfirmGivesTheLinkUpWithinTheGrace) {
    Connection con(tavSettings(server, db));
    StoppingWaiter waiter;
    waiter.stops = 1;
    int frozen = -1;
    waiter.beforeStop = [&] {
        frozen = activeBackend();
        if (frozen > 0) server.freezeBackend(frozen);
    };
    waiter.stops = 0;
    con.exec("select 1", {});  // an open connection: a read that loses it would run again
    waiter.stops = 1;
    try {
        CallOptions read;
        read.readOnly = true;
        con.exec("select pg_sleep(60)", {}, read);
        ADD_FAILURE() << "the statement should have been stopped";
    } catch (const LinkLostError& e) {
        EXPECT_EQ(std::string(e.what()), canceledMessage);
        EXPECT_TRUE(e.requestDelivered());
        EXPECT_TRUE(e.stopped()) << "a stopped read is not run again";
    } catch (const Error& e) {
        ADD_FAILURE() << "a frozen server cannot answer: " << e.what();
    }
    const double afterStop = secondsSince(waiter.lastStop);
    ASSERT_GT(frozen, 0);
    server.thawBackend(frozen);
    EXPECT_LT(afterStop, std::chrono::duration<double>(Connection::cancelGrace).count() + 1.5);
    EXPECT_FALSE(con.isConnected());
    waiter.stops = 0;
    EXPECT_EQ(con.exec("select 2", {}).value(0, 0), "2");
}

TEST_F(PgWaitTest, ASecondStopGivesUpAtOnce) {
    Connection con(tavSettings(server, db));
    StoppingWaiter waiter;
    waiter.stops = 2;
    waiter.stopInterval = milliseconds(300);
    int frozen = -1;
    waiter.beforeStop = [&] {
        frozen = activeBackend();
        if (frozen > 0) server.freezeBackend(frozen);
    };
    const auto start = Clock::now();
    EXPECT_THROW(con.exec("select pg_sleep(60)", {}), LinkLostError);
    if (frozen > 0) server.thawBackend(frozen);
    EXPECT_LT(secondsSince(start), 2.0);
}

// Settings for a connection to host and port that never gets as far as signing in.
ConnectionSettings unansweredSettings(const std::string& host, int port) {
    ConnectionSettings s;
    s.host = host;
    s.port = port;
    s.database = "x";
    s.user = "tav";
    s.connectTimeoutSeconds = 30;
    return s;
}

// A user presses Esc 300 ms into a connection attempt that would otherwise hang: the attempt
// ends at once with the stop's message, and the wait was shown.
void expectEscEndsTheConnectAttempt(const ConnectionSettings& s) {
    Connection unanswered(s);
    StoppingWaiter waiter;
    waiter.stopAfter = milliseconds(300);
    const auto start = Clock::now();
    try {
        unanswered.exec("select 1", {});
        ADD_FAILURE();
    } catch (const ConnectError& e) {
        EXPECT_EQ(std::string(e.what()), connectCanceledMessage);
    }
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_EQ(waiter.whats.size(), 1u);
}

TEST(PgWaitConnect, AStopEndsAConnectionAttemptTheServerNeverAnswers) {
    const test::SilentServer silent;
    expectEscEndsTheConnectAttempt(unansweredSettings("127.0.0.1", silent.port()));
}

// A name server that answers late or never: the lookup waits like the rest of the connection,
// the user can stop it and the time limit covers it.
TEST(PgWaitConnect, ANameLookupWaitsWithTheWaiterCanBeStoppedAndHasTheTimeLimit) {
    const test::SilentResolver silentNameServer;
    ConnectionSettings s = unansweredSettings("db.silent.test", 5432);
    expectEscEndsTheConnectAttempt(s);
    s.connectTimeoutSeconds = 2;
    Connection slow(s);
    const auto start = Clock::now();
    try {
        slow.exec("select 1", {});
        ADD_FAILURE();
    } catch (const ConnectError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "connection to server at \"db.silent.test\", port 5432 failed: timeout expired");
    }
    EXPECT_GE(secondsSince(start), 1.9);
    EXPECT_LT(secondsSince(start), 5.0);
}

// The name looked up is still the name the server's certificate must hold; a name that cannot
// be looked up reads as libpq says it.
TEST_F(PgWaitTest, AServerNamedByAHostNameIsLookedUpAndItsCertificateCheckedAgainstTheName) {
    std::vector<std::string> asked;
    setResolver([&asked](const std::string& host, const std::string&, std::string& error) {
        asked.push_back(host);
        if (host == "nowhere.test") {
            error = "Name or service not known";
            return std::vector<std::string>{};
        }
        return std::vector<std::string>{"127.0.0.1"};
    });
    const ScopeExit restore([] { setResolver({}); });
    struct Case {
        std::string host, error;
    } cases[] = {
        {"localhost", ""},  // the certificate's own name
        {"db.other.test", "does not match host name \"db.other.test\""},
        {"nowhere.test",
         "could not translate host name \"nowhere.test\" to address: Name or service not known"},
        {"127.0.0.1", ""},  // an address: nothing to look up
    };
    for (const Case& c : cases) {
        ConnectionSettings s = tavSettings(server, db, SslMode::VerifyFull);
        s.host = c.host;
        s.rootCertificate = server.certificateFile();
        Connection con(s);
        try {
            EXPECT_EQ(std::string(con.exec("select 1", {}).value(0, 0)), "1") << c.host;
            EXPECT_EQ(c.error, "") << c.host;
        } catch (const ConnectError& e) {
            EXPECT_NE(c.error, "") << c.host << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"localhost", "db.other.test", "nowhere.test"}));
}

TEST_F(PgWaitTest, AnIdleConnectionTheServerEndedIsOpenedAgainBeforeTheNextStatement) {
    Connection con(tavSettings(server, db));
    const std::string first(con.exec("select pg_backend_pid()", {}).value(0, 0));
    server.exec("postgres", "select pg_terminate_backend(" + first + ")");
    for (int i = 0; i < 100 && test::tavSessions(server, db) > 0; ++i)
        std::this_thread::sleep_for(milliseconds(20));
    // Whatever the statement, nothing had been sent on the dead link.
    const std::string second(con.exec("select pg_backend_pid()", {}).value(0, 0));
    EXPECT_NE(second, first);
}

// The relay stops taking the statement after a few bytes, then the link breaks: the server
// never had the whole statement, so nothing ran.
TEST_F(PgWaitTest, ALinkLostWhileTheStatementWentOutMeansNothingRan) {
    sql("CREATE TABLE t(p text); GRANT INSERT ON t TO tav;");
    test::TcpProxy proxy(server.host(), server.port());
    ConnectionSettings viaProxy = tavSettings(server, db);
    viaProxy.port = proxy.port();
    Connection con(viaProxy);
    con.connect();
    proxy.limitUpstream(64 * 1024);
    std::thread breaker([&] {
        std::this_thread::sleep_for(milliseconds(700));
        proxy.resetClients();
    });
    const std::string big(8 << 20, 'x');
    try {
        con.exec("insert into t values ($1)", {big.c_str()});
        ADD_FAILURE() << "the link was broken";
    } catch (const LinkLostError& e) {
        EXPECT_FALSE(e.requestDelivered()) << e.what();
    } catch (const Error& e) {
        ADD_FAILURE() << "a lost link: " << e.what();
    }
    breaker.join();
    EXPECT_EQ(scalar("select count(*) from t"), "0");
}

// The link breaks while the server works on a statement it has whole: it runs to its end.
TEST_F(PgWaitTest, ALinkLostAfterTheServerHadTheStatementSaysItMayHaveRun) {
    sql(R"(CREATE TABLE t(p text);
           CREATE FUNCTION slow_insert(p text) RETURNS int LANGUAGE plpgsql AS $$
           BEGIN PERFORM pg_sleep(3); INSERT INTO t VALUES (p); RETURN 1; END $$;
           GRANT INSERT ON t TO tav; GRANT EXECUTE ON FUNCTION slow_insert(text) TO tav;)");
    test::TcpProxy proxy(server.host(), server.port());
    ConnectionSettings viaProxy = tavSettings(server, db);
    viaProxy.port = proxy.port();
    Connection con(viaProxy);
    std::thread breaker([&] {
        if (activeBackend("PgSleep") > 0) proxy.resetClients();
    });
    const std::string big(4 << 20, 'y');
    try {
        con.exec("select * from slow_insert($1)", {big.c_str()});
        ADD_FAILURE() << "the link was broken";
    } catch (const LinkLostError& e) {
        EXPECT_TRUE(e.requestDelivered()) << e.what();
    } catch (const Error& e) {
        ADD_FAILURE() << "a lost link: " << e.what();
    }
    breaker.join();
    std::string rows;
    for (int i = 0; i < 200 && (rows = scalar("select count(*) from t")) == "0"; ++i)
        std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(rows, "1");
}

}  // namespace

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "data/pg/Connection.h"
#include "data/pg/DeclaredColumn.h"
#include "data/pg/Statement.h"
#include "tests/data/TestDb.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestHost.h"

using namespace vantrel;
using namespace vantrel::pg;
using vantrel::test::messageOf;
using vantrel::test::PgServer;
using vantrel::test::tavSessions;
using vantrel::test::tavSettings;

namespace {

// A fresh database on the TLS server with a staying-connected connection to it.
class PgTest : public ::testing::Test {
  protected:
    PgServer& server = PgServer::tls();
    std::string db = server.createDatabase("pg");
    Connection con{tavSettings(server, db)};

    void sql(const std::string& text) { server.exec(db, text); }
};

TEST_F(PgTest, ValuesAreBoundAsTextNeverSpliced) {
    sql("CREATE TABLE t(w text); INSERT INTO t VALUES ('kept'); GRANT SELECT ON t TO tav;");
    Statement s(con, "ds",
                "select :pValue as v, length(:PVALUE) as n, (select count(*) from t) as rows");
    const std::string values[] = {"O'Brien",
                                  "back\\slash\\",
                                  "'; drop table t; --",
                                  "$1 and :pValue",
                                  "\"quoted\"",
                                  "\xC8\x98tefan \xC4\x83\xC3\xAE \xE6\x97\xA5 \xF0\x9F\x98\x80",
                                  "",
                                  "line\nbreak\ttab"};
    for (const std::string& v : values) {
        s.setParam("pvalue", v);
        s.open();
        EXPECT_EQ(s.fieldText("v"), v);
        EXPECT_FALSE(s.fieldIsNull("v")) << v;
        EXPECT_EQ(s.fieldText("rows"), "1");
    }
    s.setParamNull("pValue");
    s.open();
    EXPECT_TRUE(s.fieldIsNull("v"));
    EXPECT_EQ(s.fieldText("v"), "");
}

TEST_F(PgTest, ParametersSkipCastsQuotedTextAndQuotedIdentifiers) {
    sql(R"(CREATE TABLE t("a:x" text, n int); INSERT INTO t VALUES ('one', 1), ('two', 2);
           GRANT SELECT ON t TO tav;)");
    Statement s(con, "ds",
                R"(select "a:x", ':x' as lit, 'it''s :y' as lit2, n::text as n -- :z
                   from t where n = :pN::int or "a:x" = :PA /* :w */ or "a:x" = :pa order by n)");
    EXPECT_EQ(s.paramNames(), (std::vector<std::string>{"pN", "PA"}));
    s.setParam("PN", "2");
    s.setParam("pA", "nothing");
    s.open();
    ASSERT_EQ(s.rowCount(), 1);
    EXPECT_EQ(s.fieldText("a:x"), "two");
    EXPECT_EQ(s.fieldText("lit"), ":x");
    EXPECT_EQ(s.fieldText("lit2"), "it's :y");
    EXPECT_EQ(messageOf([&] { s.setParam("pZ", "1"); }), "ds: Parameter 'pZ' not found");
}

TEST_F(PgTest, ReadingFieldsNeedsAnOpenStatementAndAKnownColumn) {
    Statement s(con, "ds", "select 1 as one where :p = 'x'");
    EXPECT_THROW(s.fieldText("one"), Error);
    s.setParam("p", "y");
    s.open();
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.fieldText("ONE"), "");  // no row: empty text
    EXPECT_EQ(messageOf([&] { s.fieldText("two"); }), "ds: Field 'two' not found");
    s.close();
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.rowCount(), 0);
}

TEST_F(PgTest, RefreshRunsAgainAndExecuteKeepsNoRows) {
    sql("CREATE TABLE t(i int); GRANT SELECT, INSERT ON t TO tav;");
    Statement list(con, "list", "select * from t order by i");
    Statement add(con, "add", "insert into t values (:i::int)");
    list.refresh();  // opens a closed statement
    EXPECT_EQ(list.rowCount(), 0);
    add.setParam("i", "7");
    add.execute();
    EXPECT_FALSE(add.isOpen());
    EXPECT_EQ(list.rowCount(), 0);  // rows are those fetched
    list.refresh();
    EXPECT_TRUE(list.isOpen());
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.fieldText("i"), "7");
}

TEST_F(PgTest, ARefreshThatCannotConnectKeepsTheRowsAndOneThatFailsLaterCloses) {
    sql("CREATE TABLE t(i int); INSERT INTO t VALUES (1), (2); GRANT SELECT ON t TO tav;");
    Connection loose(tavSettings(server, db), /*disconnectedMode=*/true);
    Statement s(loose, "ds", "select * from t");
    s.open();
    loose.setDatabase("no_such_database");
    EXPECT_THROW(s.refresh(), ConnectError);
    EXPECT_TRUE(s.isOpen());
    EXPECT_EQ(s.rowCount(), 2);
    loose.setDatabase(db);
    sql("DROP TABLE t;");
    EXPECT_THROW(s.refresh(), Error);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.rowCount(), 0);
}

TEST_F(PgTest, AValueWithANulByteIsRefusedBeforeAnythingIsSent) {
    // libpq takes C strings: "DEMO\0xyz" would reach the server as "DEMO".
    sql("CREATE TABLE t(w text); GRANT SELECT, INSERT ON t TO tav;");
    Statement add(con, "dsAdd", "insert into t values (:pW)");
    for (const std::string& value :
         {std::string("DEMO\0xyz", 8), std::string("\0", 1), std::string("dan123\0", 7)}) {
        add.setParam("pw", value);
        EXPECT_EQ(messageOf([&] { add.execute(); }),
                  "dsAdd: the value of parameter 'pW' contains a NUL byte");
    }
    // Nothing is even connected for it: a server that cannot be reached is not the error.
    Connection nowhere(tavSettings(server, "no_such_database"));
    Statement find(nowhere, "dsFind", "select :pA::text as a, :pB::text as b");
    find.setParam("pA", "fine");
    find.setParam("pB", std::string("x\0", 2));
    EXPECT_EQ(messageOf([&] { find.open(); }),
              "dsFind: the value of parameter 'pB' contains a NUL byte");
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_FALSE(find.isOpen());
    Statement count(con, "count", "select count(*) as n from t");
    count.open();
    EXPECT_EQ(count.fieldText("n"), "0");
}

TEST_F(PgTest, DeclaredColumnsAreCheckedEvenWithoutRows) {
    sql(R"(CREATE TABLE t(name varchar(10) not null, flag boolean, n int8, s int2, f numeric,
                          r float4, d date, ts timestamptz, memo text, code char(3), extra uuid);
           GRANT SELECT ON t TO tav;)");
    struct Case {
        const char* declared;
        const char* error;  // empty: opens
    };
    const Case cases[] = {
        {"name text(200) not null; flag boolean; n integer; s integer; f float; r float; d date; "
         "ts timestamp; memo memo; code text(1); name memo; memo text(5)",
         ""},
        {"flag boolean; missing integer; name integer", "ds: Field 'missing' not found"},
        {"name integer", "ds: Type mismatch for field 'name', expecting: Integer actual: String"},
        {"memo boolean", "ds: Type mismatch for field 'memo', expecting: Boolean actual: Memo"},
        {"d timestamp", "ds: Type mismatch for field 'd', expecting: DateTime actual: Date"},
        {"ts date", "ds: Type mismatch for field 'ts', expecting: Date actual: DateTime"},
        {"n float", "ds: Type mismatch for field 'n', expecting: Float actual: Integer"},
        {"f integer", "ds: Type mismatch for field 'f', expecting: Integer actual: Float"},
        {"flag text(5)", "ds: Type mismatch for field 'flag', expecting: String actual: Boolean"},
        {"extra memo", "ds: Type mismatch for field 'extra', expecting: Memo actual: uuid"},
    };
    for (const Case& c : cases) {
        Statement s(con, "ds", "select * from t", parseDeclaredColumns(c.declared));
        EXPECT_EQ(messageOf([&] { s.open(); }), *c.error ? c.error : "(no error)") << c.declared;
        EXPECT_EQ(s.isOpen(), !*c.error) << c.declared;
    }
}

TEST(DeclaredColumns, ParsesTheCompactListAndRejectsUnknownTypes) {
    auto cols = parseDeclaredColumns(
        " emitent text(100) not null;obs memo ; n integer;\n"
        "f float; d date; ts timestamp NOT NULL; b boolean;");
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(cols[0], (DeclaredColumn{"emitent", ColumnType::Text, 100, true}));
    EXPECT_EQ(cols[1], (DeclaredColumn{"obs", ColumnType::Memo, 0, false}));
    EXPECT_EQ(cols[5], (DeclaredColumn{"ts", ColumnType::Timestamp, 0, true}));
    for (const char* bad : {"x varchar(3)", "x text", "x text(y)", "x", "x integer null"})
        EXPECT_THROW(parseDeclaredColumns(bad), Error) << bad;
}

TEST_F(PgTest, DisconnectedModeClosesAfterFetchAndKeepsRows) {
    sql("CREATE TABLE t(i int); INSERT INTO t SELECT generate_series(1, 3); GRANT SELECT ON t TO "
        "tav;");
    Connection loose(tavSettings(server, db), /*disconnectedMode=*/true);
    Statement a(loose, "a", "select * from t order by i"), b(loose, "b", "select count(*) from t");
    a.open();
    EXPECT_FALSE(loose.isConnected());
    for (int i = 0; i < 50 && tavSessions(server, db) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(tavSessions(server, db), 0);
    EXPECT_EQ(a.rowCount(), 3);
    EXPECT_EQ(a.result().value(2, 0), "3");
    b.open();  // connects again for the next statement
    EXPECT_EQ(b.fieldText("count"), "3");
    EXPECT_FALSE(loose.isConnected());
    EXPECT_TRUE(a.isOpen());

    // The staying-connected mode keeps its session.
    Statement c(con, "c", "select 1 as one");
    c.open();
    EXPECT_TRUE(con.isConnected());
    EXPECT_EQ(tavSessions(server, db), 1);
}

TEST_F(PgTest, ChangingASettingClosesTheConnection) {
    con.connect();
    con.setPort(server.port());  // unchanged: stays
    EXPECT_TRUE(con.isConnected());
    con.setSslMode(SslMode::Prefer);
    EXPECT_FALSE(con.isConnected());
    EXPECT_EQ(con.settings().sslMode, SslMode::Prefer);
}

TEST(PgConnection, RequireRefusesAPlainServerWhilePreferFallsBack) {
    PgServer& plain = PgServer::plain();
    Connection required(tavSettings(plain, "postgres", SslMode::Require));
    try {
        required.connect();
        FAIL() << "connected without TLS";
    } catch (const ConnectError& e) {
        EXPECT_NE(std::string(e.what()).find("server does not support SSL, but SSL was required"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).back(), '\n');
    }
    Connection preferred(tavSettings(plain, "postgres", SslMode::Prefer));
    preferred.connect();
    EXPECT_FALSE(preferred.sslInUse());

    Connection tls(tavSettings(PgServer::tls(), "postgres", SslMode::Prefer));
    tls.connect();
    EXPECT_TRUE(tls.sslInUse());
}

TEST_F(PgTest, ErrorsCarryTheServerMessageAndTellConnectFailuresApart) {
    Statement missing(con, "ds", "select * from nope");
    try {
        missing.open();
        FAIL();
    } catch (const ConnectError&) {
        FAIL() << "a statement failure is not a connect failure";
    } catch (const Error& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("relation \"nope\" does not exist"), std::string::npos) << m;
        EXPECT_NE(m.back(), '\n');
    }
    EXPECT_FALSE(missing.isOpen());
    Statement ok(con, "ok", "select 1 as one");
    ok.open();  // the connection is still usable
    EXPECT_EQ(ok.fieldText("one"), "1");

    ConnectionSettings wrong = tavSettings(server, db);
    wrong.password = "wrong";
    Connection bad(wrong);
    Statement s(bad, "s", "select 1");
    try {
        s.open();
        FAIL();
    } catch (const ConnectError& e) {
        // The server's reason after libpq's lead-in, without the severity between them.
        EXPECT_EQ(std::string(e.what()), "connection to server at \"" + server.host() +
                                             "\", port " + std::to_string(server.port()) +
                                             " failed: password authentication failed for user "
                                             "\"tav\"");
    }
}

// A session ended by the server while a statement runs: a statement that changes data fails
// (it is never sent twice), a read is run once more on a new connection.
TEST_F(PgTest, ASessionEndedDuringAStatementFailsAWriteAndRunsAReadAgain) {
    const auto endSessionSoon = [&] {
        return std::thread([&] {
            for (int i = 0; i < 200; ++i) {
                Connection admin(vantrel::test::adminSettings(server, "postgres"));
                Statement active(admin, "active",
                                 "select pg_terminate_backend(pid) from pg_stat_activity where "
                                 "usename = 'tav' and datname = :db and state = 'active'");
                active.setParam("db", db);
                active.open();
                if (active.rowCount() > 0) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    };
    Statement write(con, "write", "select pg_sleep(2), pg_backend_pid() as pid");
    std::thread ender = endSessionSoon();
    try {
        write.open();
        ADD_FAILURE() << "the session was ended";
    } catch (const LinkLostError& e) {
        EXPECT_FALSE(e.requestDelivered()) << "the server gave the statement up";
        EXPECT_EQ(std::string(e.what()), "terminating connection due to administrator command");
    } catch (const Error& e) {
        ADD_FAILURE() << "a lost link: " << e.what();
    }
    ender.join();

    Statement read(con, "read", "select pg_sleep(2), pg_backend_pid() as pid");
    read.setReadOnly(true);
    read.open();  // warms the connection: the retry is for connections already open
    const std::string first = read.fieldText("pid");
    ender = endSessionSoon();
    read.open();
    ender.join();
    EXPECT_NE(read.fieldText("pid"), first);
}

TEST(PgConnection, ASilentServerIsReportedWithinTheConnectTimeout) {
    const test::SilentServer silent;  // accepts TCP (the kernel completes it), never speaks

    ConnectionSettings s;
    s.host = "127.0.0.1";
    s.port = silent.port();
    s.database = "x";
    s.user = "tav";
    s.connectTimeoutSeconds = 2;
    Connection con(s);
    auto start = std::chrono::steady_clock::now();
    std::string message;
    try {
        con.connect();
    } catch (const ConnectError& e) {
        message = e.what();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(message.find("timeout expired"), std::string::npos) << message;
    EXPECT_LT(seconds, 8.0);
}

// The program connects only as it is built to: libpq's environment variables are dropped at
// start, and the files libpq would read from the home folder are never looked at.
TEST(PgConnection, NeitherLibpqsEnvironmentNorItsHomeFilesChangeAConnection) {
    const std::string home = test::makeTempFolder("vantrel-home-");
    std::optional<test::LibpqHomeOverride> libpqHome(std::in_place, home);
    // A root certificate that did not sign the server's: under "require" libpq would check
    // the server's certificate against it.
    const std::filesystem::path root = libpqHome->rootCertificateFile();
    std::filesystem::create_directories(root.parent_path());
    std::filesystem::copy_file(PgServer::tls().makeForeignCertificate(), root);
    test::setEnvironment("PGDATESTYLE", "SQL, DMY");
    test::setEnvironment("PGOPTIONS", "-c search_path=nowhere");

    const ConnectionSettings s = tavSettings(PgServer::tls(), "postgres");
    const std::string info =
        "host=" + s.host + " port=" + std::to_string(s.port) +
        " dbname=postgres user=tav sslmode=require password=" + PgServer::tavPassword;
    {  // What a bare libpq connection makes of them.
        std::unique_ptr<PGconn, void (*)(PGconn*)> bare(PQconnectdb(info.c_str()), PQfinish);
        EXPECT_NE(std::string(PQerrorMessage(bare.get())).find("certificate verify failed"),
                  std::string::npos)
            << PQerrorMessage(bare.get());
    }
    forgetLibpqEnvironment();
    EXPECT_EQ(std::getenv("PGDATESTYLE"), nullptr);
    EXPECT_EQ(std::getenv("PGOPTIONS"), nullptr);
    Connection con(s);
    Statement q(con, "q", "select date '2024-03-05' as d, current_setting('search_path') as p");
    EXPECT_EQ(messageOf([&] { q.open(); }), "(no error)");
    EXPECT_TRUE(con.sslInUse());
    EXPECT_EQ(q.fieldText("d"), "2024-03-05");
    EXPECT_NE(q.fieldText("p"), "nowhere");

    libpqHome.reset();
    std::filesystem::remove_all(home);
}

// A server that vanishes once connected (cable pulled, host gone) answers nothing at all; the
// kernel gives up on the link after the keepalive probes or the user timeout, so a statement
// waiting on it fails instead of hanging. Read back from the socket itself.
TEST(PgConnection, EveryConnectionBoundsASilentLinkThroughItsSocketOptions) {
    struct Case {
        PgServer* server;
        SslMode mode;
        int linkTimeout;  // 0: the default
    } cases[] = {
        {&PgServer::tls(), SslMode::Require, 0},
        {&PgServer::tls(), SslMode::Prefer, 12},
        {&PgServer::plain(), SslMode::Prefer, 0},
    };
    for (const Case& c : cases) {
        ConnectionSettings s = tavSettings(*c.server, "postgres", c.mode);
        if (c.linkTimeout) s.linkTimeoutSeconds = c.linkTimeout;
        SCOPED_TRACE("link timeout " + std::to_string(s.linkTimeoutSeconds));
        Connection con(s);
        con.connect();
        const test::LinkOptions o = test::linkOptions(PQsocket(con.native()));
        EXPECT_EQ(o.keepAlive, 1);
        EXPECT_GT(o.idleSeconds, 0);
        EXPECT_GT(o.intervalSeconds, 0);
        EXPECT_GT(o.probes, 0);
        EXPECT_LE(o.idleSeconds + o.intervalSeconds * o.probes,
                  s.linkTimeoutSeconds);                          // an idle link
        EXPECT_EQ(o.userTimeoutMs, s.linkTimeoutSeconds * 1000);  // unacknowledged data

        // The start-up is bounded too (see the silent-server test above for its effect).
        std::string connectTimeout;
        std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
            PQconninfo(con.native()), PQconninfoFree);
        for (PQconninfoOption* o = options.get(); o && o->keyword; ++o)
            if (std::string(o->keyword) == "connect_timeout" && o->val) connectTimeout = o->val;
        EXPECT_EQ(connectTimeout, std::to_string(s.connectTimeoutSeconds));
    }
}

}  // namespace

// How long a user waits for a call that hangs, once they press Esc, and how long the program
// takes to notice what the network did, against a throwaway TLS server that is made to
// misbehave: a table lock held by another session, a backend frozen with SIGSTOP, a server that
// accepts the connection and never speaks, and links broken by a relay before and after the
// server had the statement. Each case prints the time beside its target and the message.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "data/pg/Connection.h"
#include "data/pg/Statement.h"
#include "data/pg/Wait.h"
#include "tests/data/SilentResolver.h"
#include "tests/data/TestDb.h"
#include "tests/support/PgServer.h"
#include "tests/support/TcpProxy.h"

using namespace vantrel;
using namespace vantrel::pg;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Presses Esc (stops) after `after` into the outermost call, running `before` first; a second
// Esc follows `again` later when set.
class EscWaiter : public Waiter {
  public:
    milliseconds after{1000}, again{-1};
    std::function<void()> before;
    Clock::time_point lastEsc;
    EscWaiter() { setWaiter(this); }
    ~EscWaiter() override { setWaiter(nullptr); }
    void begin(const std::string&) override {
        if (depth_++ == 0) {
            start_ = Clock::now();
            given_ = 0;
        }
    }
    void end() override { --depth_; }
    Wake wait(int socket, bool read, bool write, milliseconds timeout) override {
        const int stops = again.count() >= 0 ? 2 : 1;
        if (depth_ != 1 || given_ >= stops || after.count() < 0)
            return poll_.wait(socket, read, write, timeout);
        const auto due = start_ + after + (given_ ? again : milliseconds(0));
        auto left = std::chrono::duration_cast<milliseconds>(due - Clock::now());
        if (left.count() <= 0) {
            if (given_ == 0 && before) before();
            ++given_;
            lastEsc = Clock::now();
            return Wake::Stop;
        }
        if (timeout.count() >= 0 && timeout < left) left = timeout;
        return poll_.wait(socket, read, write, left);
    }

  private:
    PollWaiter poll_;
    int depth_ = 0, given_ = 0;
    Clock::time_point start_;
};

void row(const char* what, double seconds, double target, const std::string& outcome) {
    std::printf("  %-46s %6.2f s  (target %4.1f s)  %s\n", what, seconds, target, outcome.c_str());
    std::fflush(stdout);
}

std::string outcome(const std::function<void()>& call) {
    try {
        call();
        return "completed";
    } catch (const LinkLostError& e) {
        return std::string("link lost") + (e.requestDelivered() ? ", statement delivered" : "") +
               ": " + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

int main() {
    test::PgServer& server = test::PgServer::tls();
    const std::string db = server.createDatabase("wait");
    server.exec(db, R"(CREATE TABLE t(n int); GRANT SELECT, INSERT ON t TO tav;
        CREATE FUNCTION slow_insert(p text) RETURNS int LANGUAGE plpgsql AS $$
        BEGIN PERFORM pg_sleep(3); INSERT INTO t VALUES (length(p)); RETURN 1; END $$;
        GRANT EXECUTE ON FUNCTION slow_insert(text) TO tav;)");
    // The backend running the tav session's statement; with a wait event, once it waits on
    // that (a session is active from the statement's first message, before its parameters
    // are in: one that waits inside the function has the statement whole).
    const auto activeBackend = [&](const std::string& waitEvent = {}) {
        for (int i = 0; i < 200; ++i) {
            Connection admin(test::adminSettings(server, "postgres"));
            Statement s(admin, "pid",
                        "select pid from pg_stat_activity where usename = 'tav' and "
                        "datname = :db and state = 'active' and (:ev = '' or wait_event = :ev)");
            s.setParam("db", db);
            s.setParam("ev", waitEvent);
            s.open();
            if (s.rowCount() > 0) return std::stoi(s.fieldText("pid"));
            std::this_thread::sleep_for(milliseconds(10));
        }
        return -1;
    };
    std::printf("Esc and lost links, %u cores, load %s\n", std::thread::hardware_concurrency(), [] {
        static char l[64] = "?";
        if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(l, sizeof l, f)) l[0] = 0;
            std::fclose(f);
        }
        // The three load averages only.
        int fields = 0;
        for (char* c = l; *c; ++c)
            if (*c == ' ' && ++fields == 3) *c = 0;
        return l;
    }());

    {  // A lock held by another session: the server cancels at once.
        Connection holder(test::adminSettings(server, db));
        holder.exec("BEGIN", {});
        holder.exec("LOCK TABLE t IN ACCESS EXCLUSIVE MODE", {});
        Connection con(test::tavSettings(server, db));
        EscWaiter esc;
        const std::string what = outcome([&] { con.exec("select * from t", {}); });
        row("Esc while waiting for a lock", since(esc.lastEsc), 1.0, what);
        holder.exec("COMMIT", {});
    }
    {  // A frozen backend cannot answer: given up after the grace.
        Connection con(test::tavSettings(server, db));
        EscWaiter esc;
        int frozen = -1;
        esc.before = [&] {
            frozen = activeBackend();
            if (frozen > 0) server.freezeBackend(frozen);
        };
        const std::string what = outcome([&] { con.exec("select pg_sleep(60)", {}); });
        row("Esc with the backend frozen (SIGSTOP)", since(esc.lastEsc),
            std::chrono::duration<double>(Connection::cancelGrace).count() + 1, what);
        if (frozen > 0) server.thawBackend(frozen);
    }
    {  // A second Esc does not wait for the grace.
        Connection con(test::tavSettings(server, db));
        EscWaiter esc;
        esc.again = milliseconds(200);
        int frozen = -1;
        esc.before = [&] {
            frozen = activeBackend();
            if (frozen > 0) server.freezeBackend(frozen);
        };
        const std::string what = outcome([&] { con.exec("select pg_sleep(60)", {}); });
        row("second Esc with the backend frozen", since(esc.lastEsc), 0.5, what);
        if (frozen > 0) server.thawBackend(frozen);
    }
    {  // A server that accepts and never speaks: the connect timeout, or Esc.
        const test::SilentServer silentServer;
        ConnectionSettings s = test::tavSettings(server, db);
        s.port = silentServer.port();
        {
            Connection silent(s);
            const auto t = Clock::now();
            const std::string what = outcome([&] { silent.exec("select 1", {}); });
            row("silent server, no Esc (connect timeout)", since(t), s.connectTimeoutSeconds + 1.0,
                what);
        }
        {
            Connection silent(s);
            EscWaiter esc;
            const std::string what = outcome([&] { silent.exec("select 1", {}); });
            row("silent server, Esc", since(esc.lastEsc), 0.5, what);
        }
    }
    {  // A name server that never answers: the connect timeout covers the lookup, or Esc.
        const test::SilentResolver silentNameServer;
        ConnectionSettings s = test::tavSettings(server, db);
        s.host = "db.silent-resolver.test";
        {
            Connection unresolved(s);
            const auto t = Clock::now();
            const std::string what = outcome([&] { unresolved.exec("select 1", {}); });
            row("silent name server, no Esc (connect timeout)", since(t),
                s.connectTimeoutSeconds + 1.0, what);
        }
        {
            Connection unresolved(s);
            EscWaiter esc;
            const std::string what = outcome([&] { unresolved.exec("select 1", {}); });
            row("silent name server, Esc", since(esc.lastEsc), 0.5, what);
        }
    }
    {  // Links broken by the network, before and after the server had the statement.
        const std::string big(8 << 20, 'x');
        for (bool afterUpload : {false, true}) {
            test::TcpProxy proxy(server.host(), server.port());
            ConnectionSettings s = test::tavSettings(server, db);
            s.port = proxy.port();
            Connection con(s);
            con.connect();
            if (!afterUpload) proxy.limitUpstream(64 * 1024);
            Clock::time_point broken;
            std::thread breaker([&] {
                if (afterUpload)
                    activeBackend("PgSleep");
                else
                    std::this_thread::sleep_for(milliseconds(500));
                broken = Clock::now();
                proxy.resetClients();
            });
            const std::string what =
                outcome([&] { con.exec("select * from slow_insert($1)", {big.c_str()}); });
            const double noticed = since(broken);
            breaker.join();
            row(afterUpload ? "link reset after the upload: noticed in"
                            : "link reset during the upload: noticed in",
                noticed, 1.0, what);
        }
    }
    return 0;
}

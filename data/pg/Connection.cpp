#include "data/pg/Connection.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/ScopeExit.h"
#include "common/platform/Memory.h"
#include "common/platform/Process.h"
#include "common/platform/Socket.h"
#include "data/pg/CancelRequest.h"
#include "data/pg/HostLookup.h"
#include "data/pg/Messages.h"

namespace vantrel::pg {
namespace {

// libpq falls back on files in the user's home folder for settings a connection leaves out
// (~/.postgresql/root.crt would make "require" check the server's certificate, postgresql.crt
// would be sent as a client certificate, ~/.pgpass read when there is no password). Each of
// them is pointed at this path, which cannot exist: the settings are all the program's own.
constexpr const char* noFile = "/dev/null/none";

const char* sslModeName(SslMode mode) {
    switch (mode) {
        case SslMode::Prefer:
            return "prefer";
        case SslMode::VerifyFull:
            return "verify-full";
        case SslMode::Require:
            break;
    }
    return "require";
}

}  // namespace

class Connection::Use {
  public:
    explicit Use(Connection& c) : c_(c) { ++c_.users_; }
    ~Use() {
        if (--c_.users_ == 0 && c_.disconnectedMode_) c_.close();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

  private:
    Connection& c_;
};

Connection::Connection(ConnectionSettings settings, bool disconnectedMode)
    : settings_(std::move(settings)), disconnectedMode_(disconnectedMode) {}

void Connection::setSettings(const ConnectionSettings& settings) {
    if (settings == settings_) return;
    close();
    settings_ = settings;
}

void Connection::setHost(const std::string& host) {
    ConnectionSettings s = settings_;
    s.host = host;
    setSettings(s);
}

void Connection::setPort(int port) {
    ConnectionSettings s = settings_;
    s.port = port;
    setSettings(s);
}

void Connection::setDatabase(const std::string& database) {
    ConnectionSettings s = settings_;
    s.database = database;
    setSettings(s);
}

void Connection::setSslMode(SslMode mode) {
    ConnectionSettings s = settings_;
    s.sslMode = mode;
    setSettings(s);
}

void Connection::connect() {
    WaitScope scope(Activity::current());
    connect(scope.waiter());
}

void Connection::connect(Waiter& waiter) {
    if (conn_) {
        if (PQstatus(conn_.get()) == CONNECTION_OK) return;
        conn_.reset();  // the link was lost: start over
    }
    const ConnectionSettings& s = settings_;
    const std::string port = std::to_string(s.port > 0 ? s.port : 5432);
    // Keepalives probe an idle link; tcp_user_timeout bounds unacknowledged data. Together
    // they report a vanished server after about linkTimeoutSeconds.
    const int link = s.linkTimeoutSeconds > 3 ? s.linkTimeoutSeconds : 3;
    const std::string idle = std::to_string(link / 3),
                      interval = std::to_string(link / 6 > 0 ? link / 6 : 1), count = "4",
                      userTimeout = std::to_string(link * 1000);
    // The start-up is driven here, not by libpq's blocking connect, so connect_timeout is
    // enforced below; it is passed on as well for what libpq does with it on its own.
    const int connectSeconds = s.connectTimeoutSeconds >= 2 ? s.connectTimeoutSeconds : 2;
    const std::string connectTimeout = std::to_string(connectSeconds);
    // A server named by a host name is looked up first, within the wait and its time limit, and
    // libpq is given both the name (which verify-full checks the certificate against) and the
    // addresses, so that it looks nothing up itself.
    std::string hosts = s.host, addresses;
    if (needsLookup(s.host)) {
        const std::vector<std::string> found =
            lookUpHost(s.host, port, waiter,
                       std::chrono::steady_clock::now() + std::chrono::seconds(connectSeconds));
        hosts.clear();
        for (const std::string& address : found) {
            if (!addresses.empty()) {
                addresses += ',';
                hosts += ',';
            }
            addresses += address;
            hosts += s.host;
        }
    }
    const char* keys[] = {"host",
                          "hostaddr",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "sslmode",
                          "channel_binding",
                          "gssencmode",
                          "connect_timeout",
                          "keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "client_encoding",
                          "application_name",
                          "sslrootcert",
                          "sslcert",
                          "sslkey",
                          "sslcrl",
                          "passfile",
                          nullptr};
    // The password in plain text lives only in this buffer until libpq has copied it, and in
    // libpq's copy until the start-up is over.
    std::string password;
    s.password.revealInto(password);
    const ScopeExit wiped([&password] { wipe(password); });
    const char* values[] = {hosts.c_str(),
                            addresses.c_str(),
                            port.c_str(),
                            s.database.c_str(),
                            s.user.c_str(),
                            password.c_str(),
                            sslModeName(s.sslMode),
                            s.channelBinding ? "require" : "prefer",
                            "disable",
                            connectTimeout.c_str(),
                            "1",
                            idle.c_str(),
                            interval.c_str(),
                            count.c_str(),
                            userTimeout.c_str(),
                            "UTF8",
                            "vantrel",
                            s.sslMode == SslMode::VerifyFull && !s.rootCertificate.empty()
                                ? s.rootCertificate.c_str()
                                : noFile,
                            noFile,
                            noFile,
                            noFile,
                            noFile,
                            nullptr};
    std::unique_ptr<PGconn, Finish> conn(PQconnectStartParams(keys, values, 0));
    if (!conn) throw ConnectError("out of memory");
    wipe(password);  // libpq has its own copy now
    // libpq keeps the password it connected with in the connection's options for as long as
    // the connection lives, though it needs it only to authenticate; the program never asks for
    // it again (a lost connection is made anew from the settings), so it is wiped once the
    // start-up is over, made or failed. (Its SCRAM state keeps another copy, which no call
    // reaches, until the connection is closed.)
    const ScopeExit forgetPassword([c = conn.get()] {
        if (char* kept = PQpass(c)) platform::wipe(kept, std::strlen(kept));
    });
    if (PQstatus(conn.get()) == CONNECTION_BAD)
        throw ConnectError(connectionMessage(PQerrorMessage(conn.get())));

    // Each server address libpq tries gets its own socket and the whole time limit, as with
    // libpq's own connect_timeout.
    using Clock = std::chrono::steady_clock;
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    int socket = -1;
    Clock::time_point deadline;
    while (status != PGRES_POLLING_OK) {
        if (status == PGRES_POLLING_FAILED)
            throw ConnectError(connectionMessage(PQerrorMessage(conn.get())));
        const int current = PQsocket(conn.get());
        if (current != socket) {
            socket = current;
            deadline = Clock::now() + std::chrono::seconds(connectSeconds);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        Waiter::Wake wake = left.count() > 0 ? waiter.wait(socket, status == PGRES_POLLING_READING,
                                                           status == PGRES_POLLING_WRITING, left)
                                             : Waiter::Wake::Timeout;
        if (wake == Waiter::Wake::Stop) throw ConnectError(connectCanceledMessage);
        if (wake == Waiter::Wake::Timeout && Clock::now() >= deadline)
            throw ConnectError("connection to server at \"" + s.host + "\", port " + port +
                               " failed: timeout expired");
        status = PQconnectPoll(conn.get());
    }
    // Statements are sent without blocking, so that a large one can be stopped while it goes
    // out. Messages carry the error and its detail, not the server-side call stack.
    PQsetnonblocking(conn.get(), 1);
    PQsetErrorContextVisibility(conn.get(), PQSHOW_CONTEXT_NEVER);
    // Notices (a function's RAISE NOTICE, the server's goodbye to an idle session) have no
    // place in the program; libpq would print them on the standard error.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr);
    conn_ = std::move(conn);
}

void Connection::close() { conn_.reset(); }

bool Connection::sslInUse() const { return conn_ && PQsslInUse(conn_.get()); }

bool Connection::idleLinkLost() {
    PGconn* c = conn_.get();
    if (!c || PQstatus(c) != CONNECTION_OK) return true;
    // An idle connection has nothing to read unless the server has said goodbye (a closing
    // message, then the end of the stream) or sent a notice: read what is there, let libpq
    // parse it, and look at the state, without ever waiting.
    for (int round = 0; round < 4; ++round) {
        if (platform::waitSocket(PQsocket(c), true, false, 0) != platform::SocketWait::Ready) break;
        if (!PQconsumeInput(c)) return true;
        while (PGnotify* n = PQnotifies(c)) PQfreemem(n);
        if (PQstatus(c) != CONNECTION_OK) return true;
    }
    return PQstatus(c) != CONNECTION_OK;
}

Result Connection::exec(const std::string& sql, const std::vector<const char*>& values,
                        const CallOptions& options) {
    Use use(*this);
    WaitScope scope(Activity::current().empty() ? options.what : Activity::current());
    std::size_t handedOver = 0;
    std::function<void(const PGresult*)> rows;
    if (options.rows)
        rows = [&](const PGresult* row) {
            ++handedOver;
            options.rows(row);
        };
    for (int attempt = 0;; ++attempt) {
        const bool reused = conn_ != nullptr;
        // A connection the server closed while it was idle is opened again before anything is
        // sent, whatever the statement.
        if (reused && idleLinkLost()) conn_.reset();
        const bool fresh = conn_ == nullptr;
        connect(scope.waiter());
        try {
            return run(sql, values, scope.waiter(), options.sent, rows);
        } catch (const LinkLostError& e) {
            conn_.reset();
            if (attempt > 0 || fresh || !options.readOnly || e.stopped() || handedOver > 0) throw;
            // A read on a connection that had been open a while: once more on a new one.
        }
    }
}

Result Connection::run(const std::string& sql, const std::vector<const char*>& values,
                       Waiter& waiter, const std::function<void()>& sent,
                       const std::function<void(const PGresult*)>& rows) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    PGconn* c = conn_.get();
    // Once the whole statement has left the program the server may have it, even when the
    // link breaks before its acknowledgement comes back; until then it certainly has not.
    bool flushed = false;
    const auto lost = [&](std::string message) -> LinkLostError {
        if (message.empty()) message = connectionMessage(PQerrorMessage(c));
        return LinkLostError(message, flushed);
    };

    std::vector<Oid> types(values.size(), oid::Text);
    if (!PQsendQueryParams(c, sql.c_str(), static_cast<int>(values.size()), types.data(),
                           values.data(), nullptr, nullptr, 0)) {
        std::string message = connectionMessage(PQerrorMessage(c));
        if (PQstatus(c) != CONNECTION_OK) throw lost(message);
        throw Error(message);
    }
    // Fails only when called at the wrong time, which it is not: the query is just sent.
    if (rows) static_cast<void>(PQsetSingleRowMode(c));
    if (sent) sent();

    CancelRequest cancel;
    Clock::time_point giveUpAt = Clock::time_point::max();
    // A stop asked for: before the statement is out, the connection is dropped (the server
    // never had it whole); afterwards a cancel request goes out, and a second stop, or no
    // answer within the grace time, gives the connection up.
    const auto stop = [&] {
        if (!flushed) {
            conn_.reset();
            throw StoppedError(canceledMessage);
        }
        if (cancel.sent()) {
            conn_.reset();
            throw LinkLostError(canceledMessage, flushed, true);
        }
        cancel.send(c);
        giveUpAt = Clock::now() + cancelGrace;
    };
    // How long the next wait may last: without a limit, or until the stop is given up.
    const auto left = [&]() -> milliseconds {
        if (giveUpAt == Clock::time_point::max()) return milliseconds(-1);
        const auto t = std::chrono::duration_cast<milliseconds>(giveUpAt - Clock::now());
        return t.count() < 0 ? milliseconds(0) : t;
    };
    const auto checkGiveUp = [&] {
        if (Clock::now() >= giveUpAt) {
            conn_.reset();
            throw LinkLostError(canceledMessage, flushed, true);
        }
    };

    // 1. Send: a large statement goes out in pieces, reading whatever the server says
    //    meanwhile so that neither side blocks.
    for (;;) {
        const int f = PQflush(c);
        if (f < 0) throw lost({});
        if (f == 0) break;
        const Waiter::Wake wake = waiter.wait(PQsocket(c), true, true, milliseconds(-1));
        if (wake == Waiter::Wake::Stop) stop();
        if (!PQconsumeInput(c)) throw lost({});
    }
    flushed = true;

    // 2. Receive every result; the last one is the statement's, the first error wins.
    Result last, error;
    const auto takeResults = [&]() -> bool {  // true once the statement's results are all in
        while (!PQisBusy(c)) {
            PGresult* r = PQgetResult(c);
            if (!r) return true;
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_SINGLE_TUPLE && rows) {
                const Result row(r);
                try {
                    rows(r);
                } catch (...) {
                    // The rest of the answer is still on its way: the connection is given up.
                    conn_.reset();
                    throw;
                }
                continue;
            }
            if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE ||
                status == PGRES_NONFATAL_ERROR) {
                if (error.isNull())
                    error = Result(r);
                else
                    PQclear(r);
            } else {
                last = Result(r);
            }
        }
        return false;
    };
    while (!takeResults()) {
        checkGiveUp();
        const Waiter::Wake wake = waiter.wait(PQsocket(c), true, false, left());
        if (wake == Waiter::Wake::Stop) stop();
        checkGiveUp();
        if (!PQconsumeInput(c)) {
            // The server's own last words, if it sent any, say more than the lost link.
            std::string message = connectionMessage(PQerrorMessage(c));
            while (PGresult* r = PQgetResult(c)) {
                if (error.isNull() && PQresultErrorField(r, PG_DIAG_SQLSTATE))
                    error = Result(r);
                else
                    PQclear(r);
            }
            if (error.isNull()) throw lost(message);
            break;
        }
    }
    if (!error.isNull()) {
        std::string message = resultMessage(error.raw());
        if (message.empty()) message = connectionMessage(PQerrorMessage(c));
        const char* state = PQresultErrorField(error.raw(), PG_DIAG_SQLSTATE);
        const char* severity = PQresultErrorField(error.raw(), PG_DIAG_SEVERITY_NONLOCALIZED);
        const bool sessionOver = severity && (std::string_view(severity) == "FATAL" ||
                                              std::string_view(severity) == "PANIC");
        if (sessionOver || PQstatus(c) != CONNECTION_OK) {
            conn_.reset();
            // A result libpq made because the link broke (no SQLSTATE): the link was lost.
            if (!state) throw LinkLostError(message, flushed);
            // The server ended the session (shut down, or the session terminated by an
            // administrator): it gave the statement up, so nothing of it stays.
            if (std::string_view(state).starts_with("57P")) throw LinkLostError(message, false);
        }
        // The server gave the statement up at the program's request.
        if (cancel.sent() && state && std::string_view(state) == "57014")
            throw StoppedError(message);
        throw Error(message);
    }
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string message = connectionMessage(PQerrorMessage(c));
        conn_.reset();
        throw LinkLostError(message, flushed);
    }
    if (last.isNull()) throw Error("unexpected empty answer from the server");
    const ExecStatusType status = PQresultStatus(last.raw());
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return last;
    throw Error(std::string("unexpected result: ") + PQresStatus(status));
}

void forgetLibpqEnvironment() {
    for (const std::string& name : platform::environmentNames("PG"))
        platform::unsetEnvironment(name);
}

}  // namespace vantrel::pg

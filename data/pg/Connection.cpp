#include "data/pg/Connection.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vantrel::pg {
namespace {

// libpq falls back on files in the user's home folder for settings a connection leaves out
// (~/.postgresql/root.crt would make "require" check the server's certificate, postgresql.crt
// would be sent as a client certificate, ~/.pgpass read when there is no password). Each of
// them is pointed at this path, which cannot exist: the settings are all the program's own.
constexpr const char* noFile = "/dev/null/none";

std::string trimmed(const char* message) {
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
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

void Connection::setDisconnectedMode(bool on) {
    disconnectedMode_ = on;
    if (on && users_ == 0) close();
}

void Connection::connect() {
    if (conn_) {
        if (PQstatus(conn_.get()) == CONNECTION_OK) return;
        conn_.reset();  // the link was lost: start over
    }
    const ConnectionSettings& s = settings_;
    std::string port = std::to_string(s.port > 0 ? s.port : 5432);
    std::string connectTimeout = std::to_string(s.connectTimeoutSeconds);
    // Keepalives probe an idle link; tcp_user_timeout bounds unacknowledged data. Together
    // they report a vanished server after about linkTimeoutSeconds.
    int link = s.linkTimeoutSeconds > 3 ? s.linkTimeoutSeconds : 3;
    std::string idle = std::to_string(link / 3),
                interval = std::to_string(link / 6 > 0 ? link / 6 : 1), count = "4",
                userTimeout = std::to_string(link * 1000);
    const char* keys[] = {"host",
                          "port",
                          "dbname",
                          "user",
                          "password",
                          "sslmode",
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
    const char* values[] = {s.host.c_str(),
                            port.c_str(),
                            s.database.c_str(),
                            s.user.c_str(),
                            s.password.c_str(),
                            s.sslMode == SslMode::Require ? "require" : "prefer",
                            "disable",
                            connectTimeout.c_str(),
                            "1",
                            idle.c_str(),
                            interval.c_str(),
                            count.c_str(),
                            userTimeout.c_str(),
                            "UTF8",
                            "vantrel",
                            noFile,
                            noFile,
                            noFile,
                            noFile,
                            noFile,
                            nullptr};
    std::unique_ptr<PGconn, Finish> conn(PQconnectdbParams(keys, values, 0));
    if (!conn) throw ConnectError("out of memory");
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw ConnectError(trimmed(PQerrorMessage(conn.get())));
    // Messages carry the error and its detail, not the server-side call stack.
    PQsetErrorContextVisibility(conn.get(), PQSHOW_CONTEXT_NEVER);
    conn_ = std::move(conn);
}

void Connection::close() { conn_.reset(); }

bool Connection::sslInUse() const { return conn_ && PQsslInUse(conn_.get()); }

Result Connection::exec(const std::string& sql, const std::vector<const char*>& values) {
    Use use(*this);
    connect();
    std::vector<Oid> types(values.size(), oid::Text);
    Result result(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()),
                               types.data(), values.data(), nullptr, nullptr, 0));
    ExecStatusType status = result.isNull() ? PGRES_FATAL_ERROR : PQresultStatus(result.raw());
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return result;
    std::string message = result.isNull() ? "" : trimmed(PQresultErrorMessage(result.raw()));
    if (message.empty()) message = trimmed(PQerrorMessage(conn_.get()));
    if (message.empty()) message = std::string("unexpected result: ") + PQresStatus(status);
    if (PQstatus(conn_.get()) != CONNECTION_OK) conn_.reset();
    throw Error(message);
}

void forgetLibpqEnvironment() {
    std::vector<std::string> names;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.starts_with("PG")) names.emplace_back(variable.substr(0, variable.find('=')));
    }
    for (const std::string& name : names) {
#ifdef _WIN32
        _putenv_s(name.c_str(), "");
#else
        unsetenv(name.c_str());
#endif
    }
}

}  // namespace vantrel::pg

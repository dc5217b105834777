#pragma once

#include <string>

namespace vantrel::test {

// A throwaway PostgreSQL server for one test program, started on first use on a free
// loopback port and stopped when the program ends, however it ends: a guard process stops it
// when the program is gone, also after an uncaught exception, a signal or SIGKILL. The role "tav"
// (password tavPassword) exists on it; the superuser "postgres" connects from loopback without a
// password.
class PgServer {
  public:
    static constexpr const char* tavPassword = "tav-test-secret";

    // The server with TLS (self-signed certificate) and the one without TLS.
    static PgServer& tls();
    static PgServer& plain();

    int port() const { return port_; }
    // The server's self-signed certificate (PEM), valid for 127.0.0.1 and localhost; a client
    // that takes it as its root certificate can verify the server. Empty without TLS.
    std::string certificateFile() const;
    const std::string& host() const { return host_; }

    // libpq connection string for a superuser connection to db.
    std::string adminConninfo(const std::string& db = "postgres") const;
    // Runs SQL (several statements allowed) as the superuser in db; throws on failure.
    void exec(const std::string& db, const std::string& sql) const;
    // Creates a fresh, empty database owned by tav and returns its name.
    std::string createDatabase(const std::string& prefix = "t") const;
    // Runs a SQL file as the superuser in db (psql -v ON_ERROR_STOP=1).
    void execFile(const std::string& db, const std::string& path) const;

    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

  private:
    explicit PgServer(bool tls);
    // Starts the guard: a process of its own session that waits on a pipe only this program
    // holds and, once the pipe closes, stops the server and removes its folder.
    void startGuard();
    std::string dir_;
    int guardFd_ = -1;  // the pipe's end this program holds
    bool tls_ = false;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
};

}  // namespace vantrel::test

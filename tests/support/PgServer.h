#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vantrel::test {

// A throwaway PostgreSQL server for the tests, always on Linux and on loopback. The role "tav"
// (password tavPassword) exists on it; the superuser "postgres" connects from loopback without a
// password.
//
// On Linux each test program starts its own on first use, on a free loopback port, and stops it
// when the program ends, however it ends: a guard process stops it when the program is gone, also
// after an uncaught exception, a signal or SIGKILL (PgServer_posix.cpp). A Windows build, run under
// Wine, cannot wait for a Linux program or read what it prints: it attaches to the two servers the
// test runner started before the tests (scripts/windows-test.sh), named by the environment
// variables VANTREL_TEST_PG_TLS_DIR and VANTREL_TEST_PG_PLAIN_DIR, and shares them with the other
// test programs of the run (PgServer_windows.cpp).
class PgServer {
  public:
    static constexpr const char* tavPassword = "tav-test-secret";

    // The server with TLS (self-signed certificate) and the one without TLS.
    static PgServer& tls();
    static PgServer& plain();

    int port() const { return port_; }
    // The server's self-signed certificate (PEM), valid for 127.0.0.1 and localhost, as this
    // program opens it; a client that takes it as its root certificate can verify the server.
    // Empty without TLS.
    std::string certificateFile() const;
    const std::string& host() const { return host_; }

    // libpq connection string for a superuser connection to db.
    std::string adminConninfo(const std::string& db = "postgres") const;
    // Runs SQL (several statements allowed) as the superuser in db; throws on failure.
    void exec(const std::string& db, const std::string& sql) const;
    // Creates a fresh, empty database owned by tav and returns its name, unique also among the
    // programs that share the server.
    std::string createDatabase(const std::string& prefix = "t") const;
    // Runs a SQL file as the superuser in db, in one transaction; throws on failure. Of psql's
    // commands the file may hold \set, \if :{?name}, \else and \endif (the variables it sets
    // itself, written :'name', :"name" or :name); any other is refused.
    void execFile(const std::string& db, const std::string& path) const;

    // Freezes a backend of this server (SIGSTOP), as a server that hangs; thawBackend lets it go
    // on (SIGCONT). The server sends the signal itself, as the operating-system user that owns
    // its backends, so a test program needs no rights over them and no process of its own host.
    void freezeBackend(int pid) const;
    void thawBackend(int pid) const;

    // A new self-signed certificate for localhost and 127.0.0.1 that no server here presents,
    // as a rogue server's would be; the path as this program opens it. Made on the server's host
    // in the server's folder (the openssl command, run by the server).
    std::string makeForeignCertificate() const;

    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

  private:
    explicit PgServer(bool tls);
    // The role tav, made once on a server however many programs share it.
    void createRoles() const;
    // A path of the server's folder as this program opens it.
    static std::string localPath(const std::string& serverPath);
    // Starts the guard (Linux): a process of its own session that waits on a pipe only this
    // program holds and, once the pipe closes, stops the server and removes its folder.
    void startGuard();

    std::string dir_;   // the server's folder, as the server sees it
    int guardFd_ = -1;  // the guard pipe's end this program holds (Linux)
    bool tls_ = false;
    std::string host_ = "127.0.0.1";
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> databases_;  // made by this program
};

}  // namespace vantrel::test

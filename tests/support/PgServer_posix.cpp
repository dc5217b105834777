// Linux: each test program starts its own servers with pg-server.sh, watched by a guard process.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/PgServer.h"

namespace vantrel::test {
namespace {

std::string run(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    int rc = pclose(pipe.release());
    if (rc != 0) throw std::runtime_error("failed (" + std::to_string(rc) + "): " + command);
    return out;
}

std::string quoteShell(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

}  // namespace

PgServer::PgServer(bool tls) : tls_(tls) {
    char tmpl[] = "/tmp/vantrel-pg-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = std::string(tmpl) + "/server";
    // The guard first: a program stopped while its server starts leaves none either.
    startGuard();
    std::string out = run("bash " + quoteShell(VANTREL_PG_SERVER_SCRIPT) + " start " +
                          quoteShell(dir_) + (tls ? "" : " --no-tls"));
    port_ = std::stoi(out);
    createRoles();
}

void PgServer::startGuard() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // Everything the guard needs is made before the fork: the child only reads and execs.
    const std::string script = VANTREL_PG_SERVER_SCRIPT;
    const std::string parent = dir_.substr(0, dir_.rfind('/'));
    // A start still under way is let finish (pg_ctl waits for the server), then stopped.
    const char* stop =
        "while pgrep -f \"pg-server.sh start $1\" >/dev/null 2>&1; do sleep 0.2; done; "
        "bash \"$0\" stop \"$1\" >/dev/null 2>&1; rmdir \"$2\" 2>/dev/null; exit 0";
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // the terminal's Ctrl-C reaches the program, not its guard
        if (devNull >= 0) {
            dup2(devNull, 0);
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        execl("/bin/bash", "bash", "-c", stop, script.c_str(), dir_.c_str(), parent.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    if (devNull >= 0) close(devNull);
    close(fds[0]);
    if (pid < 0)
        close(fds[1]);
    else
        guardFd_ = fds[1];
}

PgServer::~PgServer() {
    if (dir_.empty()) return;
    std::string parent = dir_.substr(0, dir_.rfind('/'));
    // Nothing is left to do when the server does not stop: the folder stays for a look at it.
    const int stopped =
        std::system(("bash " + quoteShell(VANTREL_PG_SERVER_SCRIPT) + " stop " + quoteShell(dir_) +
                     " >/dev/null 2>&1; rmdir " + quoteShell(parent) + " 2>/dev/null")
                        .c_str());
    static_cast<void>(stopped);
    if (guardFd_ >= 0) close(guardFd_);  // the guard's stop finds nothing left to stop
}

std::string PgServer::localPath(const std::string& serverPath) { return serverPath; }

}  // namespace vantrel::test

// Windows, under Wine: the servers run on Linux, started by the test runner before the tests
// (scripts/windows-test.sh runs pg-server.sh for each and stops them after); a Windows program
// could start a Linux one but neither wait for it nor read what it prints. Each server's folder
// comes in an environment variable, as a Linux path; the server wrote its port there.
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tests/support/PgServer.h"

namespace vantrel::test {

PgServer::PgServer(bool tls) : tls_(tls) {
    const char* variable = tls ? "VANTREL_TEST_PG_TLS_DIR" : "VANTREL_TEST_PG_PLAIN_DIR";
    const char* dir = std::getenv(variable);
    if (!dir || !*dir)
        throw std::runtime_error(std::string(variable) +
                                 " is not set: the test runner starts the server on Linux "
                                 "(tests/support/pg-server.sh start DIR) and names its folder");
    dir_ = dir;
    std::ifstream portFile(localPath(dir_ + "/port"));
    if (!(portFile >> port_))
        throw std::runtime_error("no port in " + dir_ + "/port: is the server running?");
    createRoles();
}

PgServer::~PgServer() {
    // The server outlives the program and serves the others of the run: what this one made
    // goes (a database still in use by a connection left open goes too).
    for (const std::string& db : databases_) {
        try {
            exec("postgres", "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The runner throws the whole server away at the end.
        }
    }
}

// Wine's drive Z: is the Linux root.
std::string PgServer::localPath(const std::string& serverPath) { return "Z:" + serverPath; }

}  // namespace vantrel::test

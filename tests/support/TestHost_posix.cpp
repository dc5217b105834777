#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/TestHost.h"

namespace vantrel::test {

int processId() { return static_cast<int>(getpid()); }

std::string makeTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot make a folder like " + path);
    return path;
}

void setEnvironment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

AppDataFolderOverride::AppDataFolderOverride(const std::string& folder) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setEnvironment("XDG_CONFIG_HOME", folder);
}

AppDataFolderOverride::~AppDataFolderOverride() {
    if (hadOld_)
        setEnvironment("XDG_CONFIG_HOME", old_);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

LibpqHomeOverride::LibpqHomeOverride(const std::string& folder) : folder_(folder) {
    const char* old = std::getenv("HOME");
    hadHome_ = old != nullptr;
    if (old) oldHome_ = old;
    setEnvironment("HOME", folder);
}

LibpqHomeOverride::~LibpqHomeOverride() {
    if (hadHome_)
        setEnvironment("HOME", oldHome_);
    else
        ::unsetenv("HOME");
}

std::string LibpqHomeOverride::rootCertificateFile() const {
    return folder_ + "/.postgresql/root.crt";
}

LinkOptions linkOptions(long long socket) {
    const auto option = [socket](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        return getsockopt(static_cast<int>(socket), level, name, &value, &size) == 0 ? value : -1;
    };
    LinkOptions o;
    o.keepAlive = option(SOL_SOCKET, SO_KEEPALIVE);
    o.idleSeconds = option(IPPROTO_TCP, TCP_KEEPIDLE);
    o.intervalSeconds = option(IPPROTO_TCP, TCP_KEEPINTVL);
    o.probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    o.userTimeoutMs = option(IPPROTO_TCP, TCP_USER_TIMEOUT);
    return o;
}

}  // namespace vantrel::test

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Error.h"
#include "common/platform/HostLookup.h"

namespace vantrel::platform {

Wakeup::Wakeup() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error(std::string("Cannot make a pipe: ") + std::strerror(errno));
    read_ = fds[0];
    write_ = fds[1];
}

Wakeup::~Wakeup() {
    close(static_cast<int>(read_));
    close(static_cast<int>(write_));
}

void Wakeup::signal() {
    const char byte = 1;
    // A full pipe is readable already; nothing else can fail on an open pipe.
    while (write(static_cast<int>(write_), &byte, 1) < 0 && errno == EINTR) {
    }
}

bool isNumericAddress(const std::string& text) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::vector<std::string> numericAddresses(const std::string& host, const std::string& port,
                                          std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        error = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
        return {};
    }
    std::vector<std::string> out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) ==
            0)
            out.emplace_back(text);
    }
    freeaddrinfo(found);
    if (out.empty()) error = "no address";
    return out;
}

}  // namespace vantrel::platform

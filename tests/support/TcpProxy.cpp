#include "tests/support/TcpProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace vantrel::test {
namespace {

int connectTo(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

void resetAndClose(int fd) {
    linger l{1, 0};  // close with a reset instead of an orderly end
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

}  // namespace

TcpProxy::TcpProxy(const std::string& serverHost, int serverPort, Tls tls)
    : serverHost_(serverHost), serverPort_(serverPort), tls_(tls) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 16) != 0 || pipe(wake_) != 0)
        throw std::runtime_error("proxy: cannot listen");
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy() {
    stop_ = true;
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (Pair& p : pairs_) {
        if (!p.clientGone) close(p.client);
        close(p.server);
    }
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

void TcpProxy::limitUpstream(std::size_t bytes) {
    upstreamLimit_ = upstream_.load() + bytes;
    (void)!write(wake_[1], "x", 1);
}

void TcpProxy::resetClients() {
    reset_ = true;
    (void)!write(wake_[1], "x", 1);
    while (reset_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string TcpProxy::refuseEncryption(int client) {
    constexpr std::uint32_t sslRequest = 80877103, gssEncRequest = 80877104;
    for (;;) {
        unsigned char head[8];
        std::size_t got = 0;
        while (got < sizeof head) {
            const ssize_t n = read(client, head + got, sizeof head - got);
            if (n <= 0) return {};
            got += static_cast<std::size_t>(n);
        }
        auto word = [&](int at) {
            return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 |
                   std::uint32_t(head[at + 2]) << 8 | head[at + 3];
        };
        const std::uint32_t code = word(4);
        if (word(0) != 8 || (code != sslRequest && code != gssEncRequest))
            return std::string(reinterpret_cast<char*>(head), sizeof head);
        if (code == sslRequest) ++refusedTls_;
        if (write(client, "N", 1) != 1) return {};
    }
}

void TcpProxy::run() {
    char buffer[65536];
    while (!stop_) {
        if (reset_) {
            for (Pair& p : pairs_)
                if (!p.clientGone) {
                    resetAndClose(p.client);
                    p.clientGone = true;
                }
            reset_ = false;
        }
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        const bool upstreamOpen = upstream_.load() < upstreamLimit_.load();
        for (const Pair& p : pairs_) {
            fds.push_back(
                {p.clientGone ? -1 : p.client, static_cast<short>(upstreamOpen ? POLLIN : 0), 0});
            fds.push_back({p.clientGone ? -1 : p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), 200) < 0) continue;
        if (fds[0].revents & POLLIN) (void)!read(wake_[0], buffer, sizeof buffer);
        if (fds[1].revents & POLLIN) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                // (Refusing TLS reads the client's first message here; libpq sends it at once.)
                const std::string first = tls_ == Tls::Refuse ? refuseEncryption(client) : "-";
                const int server = first.empty() ? -1 : connectTo(serverHost_, serverPort_);
                if (server >= 0 && tls_ == Tls::Refuse &&
                    write(server, first.data(), first.size()) !=
                        static_cast<ssize_t>(first.size())) {
                    close(server);
                    close(client);
                } else if (server < 0) {
                    close(client);
                } else {
                    pairs_.push_back({client, server, false});
                }
            }
        }
        for (std::size_t i = 0; i < pairs_.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
            Pair& p = pairs_[i];
            if (p.clientGone) continue;
            const pollfd& up = fds[2 + 2 * i];
            const pollfd& down = fds[2 + 2 * i + 1];
            if (up.revents & (POLLIN | POLLHUP | POLLERR)) {
                const std::size_t room = upstreamLimit_.load() - upstream_.load();
                const std::size_t want = room < sizeof buffer ? room : sizeof buffer;
                const ssize_t n = want ? read(p.client, buffer, want) : 0;
                if (n > 0) {
                    for (ssize_t sent = 0; sent < n;) {
                        const ssize_t w = write(p.server, buffer + sent, n - sent);
                        if (w <= 0) break;
                        sent += w;
                    }
                    upstream_ += static_cast<std::size_t>(n);
                } else if (want) {
                    close(p.client);
                    p.clientGone = true;
                    shutdown(p.server, SHUT_WR);
                    continue;
                }
            }
            if (down.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = read(p.server, buffer, sizeof buffer);
                if (n > 0) {
                    for (ssize_t sent = 0; sent < n;) {
                        const ssize_t w = write(p.client, buffer + sent, n - sent);
                        if (w <= 0) break;
                        sent += w;
                    }
                } else {
                    close(p.client);
                    p.clientGone = true;
                }
            }
        }
    }
}

}  // namespace vantrel::test

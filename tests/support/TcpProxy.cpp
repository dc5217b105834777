#include "tests/support/TcpProxy.h"

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "tests/support/TcpSocket.h"

namespace vantrel::test {

TcpProxy::TcpProxy(const std::string& serverHost, int serverPort, Tls tls)
    : serverHost_(serverHost), serverPort_(serverPort), tls_(tls) {
    listener_ = tcp::listenLoopback(port_);
    int wakePort = 0;
    const tcp::Socket wakeListener = tcp::listenLoopback(wakePort);
    wakeSend_ = tcp::connectTo("127.0.0.1", wakePort);
    wakeReceive_ = wakeSend_ == tcp::noSocket ? tcp::noSocket : tcp::acceptOne(wakeListener);
    tcp::closeSocket(wakeListener);
    if (wakeReceive_ == tcp::noSocket) {
        tcp::closeSocket(wakeSend_);
        tcp::closeSocket(listener_);
        throw std::runtime_error("proxy: cannot listen");
    }
    thread_ = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy() {
    stop_ = true;
    wake();
    thread_.join();
    for (Pair& p : pairs_) {
        if (!p.clientGone) tcp::closeSocket(p.client);
        tcp::closeSocket(p.server);
    }
    tcp::closeSocket(listener_);
    tcp::closeSocket(wakeSend_);
    tcp::closeSocket(wakeReceive_);
}

void TcpProxy::wake() { tcp::sendAll(wakeSend_, "x", 1); }

void TcpProxy::limitUpstream(std::size_t bytes) {
    upstreamLimit_ = upstream_.load() + bytes;
    wake();
}

void TcpProxy::resetClients() {
    reset_ = true;
    wake();
    while (reset_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string TcpProxy::refuseEncryption(long long client) {
    constexpr std::uint32_t sslRequest = 80877103, gssEncRequest = 80877104;
    for (;;) {
        unsigned char head[8];
        std::size_t got = 0;
        while (got < sizeof head) {
            const long long n =
                tcp::receive(client, reinterpret_cast<char*>(head) + got, sizeof head - got);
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
        if (!tcp::sendAll(client, "N", 1)) return {};
    }
}

void TcpProxy::run() {
    std::vector<char> own(65536);
    char* const data = own.data();
    while (!stop_) {
        if (reset_) {
            for (Pair& p : pairs_)
                if (!p.clientGone) {
                    tcp::resetAndClose(p.client);
                    p.clientGone = true;
                }
            reset_ = false;
        }
        // The wake, the listener, then for every pair its client (while the relay reads from
        // the clients) and its server; up[i] and down[i] are their places, or -1.
        std::vector<tcp::Watch> watches{{wakeReceive_, false}, {listener_, false}};
        const bool upstreamOpen = upstream_.load() < upstreamLimit_.load();
        std::vector<int> up(pairs_.size(), -1), down(pairs_.size(), -1);
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            if (pairs_[i].clientGone) continue;
            if (upstreamOpen) {
                up[i] = static_cast<int>(watches.size());
                watches.push_back({pairs_[i].client, false});
            }
            down[i] = static_cast<int>(watches.size());
            watches.push_back({pairs_[i].server, false});
        }
        tcp::waitReadable(watches, 200);
        if (watches[0].readable) tcp::receive(wakeReceive_, data, own.size());
        if (watches[1].readable) {
            const tcp::Socket client = tcp::acceptOne(listener_);
            if (client != tcp::noSocket) {
                // (Refusing TLS reads the client's first message here; libpq sends it at once.)
                const std::string first = tls_ == Tls::Refuse ? refuseEncryption(client) : "-";
                const tcp::Socket server =
                    first.empty() ? tcp::noSocket : tcp::connectTo(serverHost_, serverPort_);
                if (server != tcp::noSocket && tls_ == Tls::Refuse &&
                    !tcp::sendAll(server, first.data(), first.size())) {
                    tcp::closeSocket(server);
                    tcp::closeSocket(client);
                } else if (server == tcp::noSocket) {
                    tcp::closeSocket(client);
                } else {
                    pairs_.push_back({client, server, false});
                }
            }
        }
        for (std::size_t i = 0; i < up.size(); ++i) {
            Pair& p = pairs_[i];
            if (p.clientGone) continue;
            if (up[i] >= 0 && watches[up[i]].readable) {
                const std::size_t room = upstreamLimit_.load() - upstream_.load();
                const std::size_t want = room < own.size() ? room : own.size();
                const long long n = want ? tcp::receive(p.client, data, want) : 0;
                if (n > 0) {
                    tcp::sendAll(p.server, data, static_cast<std::size_t>(n));
                    upstream_ += static_cast<std::size_t>(n);
                } else if (want) {
                    tcp::closeSocket(p.client);
                    p.clientGone = true;
                    tcp::shutdownSending(p.server);
                    continue;
                }
            }
            if (down[i] >= 0 && watches[down[i]].readable) {
                const long long n = tcp::receive(p.server, data, own.size());
                if (n > 0) {
                    tcp::sendAll(p.client, data, static_cast<std::size_t>(n));
                } else {
                    tcp::closeSocket(p.client);
                    p.clientGone = true;
                }
            }
        }
    }
}

SilentServer::SilentServer() { listener_ = tcp::listenLoopback(port_); }

SilentServer::~SilentServer() { tcp::closeSocket(listener_); }

}  // namespace vantrel::test

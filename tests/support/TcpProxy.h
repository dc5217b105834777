#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

// A TCP relay on a free loopback port to a server, for tests of what a program sees when the
// network misbehaves. Every accepted client gets its own connection to the server; bytes are
// relayed both ways until the test breaks the links.
class TcpProxy {
  public:
    // Relay: every byte goes through as it is. RefuseTls: the relay answers a PostgreSQL
    // client's TLS (and GSSAPI encryption) request with "N", as a server without TLS does, and
    // relays the rest unencrypted: what a man in the middle does to strip TLS from a
    // connection that only prefers it.
    enum class Tls { Relay, Refuse };

    TcpProxy(const std::string& serverHost, int serverPort, Tls tls = Tls::Relay);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return port_; }

    // From now on at most bytes more go from the clients to the server; past that the relay
    // stops reading from the clients, which find their sends stalling.
    void limitUpstream(std::size_t bytes);
    // Breaks every client's link with a reset, as a lost network does; the server side stays
    // open and silent, so the server goes on with what it had received.
    void resetClients();
    // Bytes relayed from the clients to the server so far.
    std::size_t upstreamBytes() const { return upstream_.load(); }
    // TLS requests refused so far (Tls::Refuse).
    int refusedTlsRequests() const { return refusedTls_.load(); }

  private:
    struct Pair {
        long long client = -1;
        long long server = -1;
        bool clientGone = false;
    };
    void run();
    void wake();
    // Answers the client's encryption requests with "N"; returns the first other message
    // (its 8 first bytes) for the server, or an empty text when the client went away.
    std::string refuseEncryption(long long client);

    std::string serverHost_;
    int serverPort_ = 0;
    Tls tls_ = Tls::Relay;
    std::atomic<int> refusedTls_{0};
    long long listener_ = -1;
    int port_ = 0;
    // A loopback connection to itself: a byte sent on wakeSend_ ends the relay's wait.
    long long wakeSend_ = -1, wakeReceive_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> upstream_{0};
    std::atomic<std::size_t> upstreamLimit_{static_cast<std::size_t>(-1)};
    std::atomic<bool> reset_{false};
    std::vector<Pair> pairs_;
    std::thread thread_;
};

// A server that never speaks: a loopback TCP listener whose connections the system completes
// (the handshake is the kernel's) and nobody reads or answers, for as long as this lives.
class SilentServer {
  public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

  private:
    long long listener_ = -1;
    int port_ = 0;
};

}  // namespace vantrel::test

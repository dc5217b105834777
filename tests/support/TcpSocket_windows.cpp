#include <winsock2.h>
// (after winsock2.h)
#include <ws2tcpip.h>

#include <stdexcept>

#include "tests/support/TcpSocket.h"

namespace vantrel::test::tcp {
namespace {

void startWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("Winsock did not start");
}

SOCKET native(Socket s) { return static_cast<SOCKET>(s); }
Socket wrap(SOCKET s) { return s == INVALID_SOCKET ? noSocket : static_cast<Socket>(s); }

}  // namespace

Socket listenLoopback(int& port) {
    startWinsock();
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (listener == INVALID_SOCKET ||
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (listener != INVALID_SOCKET) closesocket(listener);
        throw std::runtime_error("cannot listen on loopback");
    }
    port = ntohs(addr.sin_port);
    return wrap(listener);
}

Socket connectTo(const std::string& host, int port) {
    startWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return noSocket;
    SOCKET s = INVALID_SOCKET;
    for (addrinfo* a = found; a && s == INVALID_SOCKET; a = a->ai_next) {
        s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s != INVALID_SOCKET &&
            connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == SOCKET_ERROR) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
    }
    freeaddrinfo(found);
    return wrap(s);
}

Socket acceptOne(Socket listener) { return wrap(accept(native(listener), nullptr, nullptr)); }

long long receive(Socket s, char* buffer, std::size_t size) {
    const int n = recv(native(s), buffer, static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

bool sendAll(Socket s, const char* data, std::size_t size) {
    for (std::size_t sent = 0; sent < size;) {
        const int n = send(native(s), data + sent, static_cast<int>(size - sent), 0);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void shutdownSending(Socket s) { shutdown(native(s), SD_SEND); }

void closeSocket(Socket s) {
    if (s != noSocket) closesocket(native(s));
}

void resetAndClose(Socket s) {
    linger l{1, 0};
    setsockopt(native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    closesocket(native(s));
}

void waitReadable(std::vector<Watch>& watches, int timeoutMs) {
    std::vector<WSAPOLLFD> fds;
    for (const Watch& w : watches) fds.push_back({native(w.socket), POLLRDNORM, 0});
    const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
    for (std::size_t i = 0; i < watches.size(); ++i)
        watches[i].readable = ready > 0 && (fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
}

}  // namespace vantrel::test::tcp

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "common/Error.h"
#include "common/platform/HostLookup.h"
#include "common/platform/Wide_windows.h"

namespace vantrel::platform {

namespace {

// The socket functions need the library started once in the process (libpq starts it too, for
// its own sockets; the counts add up).
void startSockets() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

[[noreturn]] void fail(const char* what) {
    throw Error(std::string("Cannot make a wake-up socket (") + what +
                "): " + systemMessage(static_cast<DWORD>(WSAGetLastError())));
}

}  // namespace

Wakeup::Wakeup() {
    startSockets();
    // A listener on a free loopback port, a socket connected to it, and the accepted end.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET writer = INVALID_SOCKET, reader = INVALID_SOCKET;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(listener, 1) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (writer != INVALID_SOCKET &&
            connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            reader = accept(listener, nullptr, nullptr);
    }
    closesocket(listener);
    if (reader == INVALID_SOCKET) {
        if (writer != INVALID_SOCKET) closesocket(writer);
        fail("loopback");
    }
    u_long nonBlocking = 1;
    ioctlsocket(writer, FIONBIO, &nonBlocking);
    read_ = static_cast<long long>(reader);
    write_ = static_cast<long long>(writer);
}

Wakeup::~Wakeup() {
    closesocket(static_cast<SOCKET>(read_));
    closesocket(static_cast<SOCKET>(write_));
}

void Wakeup::signal() {
    const char byte = 1;
    send(static_cast<SOCKET>(write_), &byte, 1, 0);  // a full buffer is readable already
}

bool isNumericAddress(const std::string& text) {
    startSockets();
    IN6_ADDR address6;
    IN_ADDR address4;
    return inet_pton(AF_INET, text.c_str(), &address4) == 1 ||
           inet_pton(AF_INET6, text.c_str(), &address6) == 1;
}

std::vector<std::string> numericAddresses(const std::string& host, const std::string& port,
                                          std::string& error) {
    startSockets();
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    const int rc = GetAddrInfoW(wide(host).c_str(), wide(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = systemMessage(static_cast<DWORD>(rc));
        return {};
    }
    std::vector<std::string> out;
    for (const ADDRINFOW* a = found; a; a = a->ai_next) {
        wchar_t text[NI_MAXHOST];
        if (GetNameInfoW(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, NI_MAXHOST,
                         nullptr, 0, NI_NUMERICHOST) == 0)
            out.push_back(utf8(text));
    }
    FreeAddrInfoW(found);
    if (out.empty()) error = "no address";
    return out;
}

}  // namespace vantrel::platform

#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The few socket calls the relay and the silent server make, one file per platform
// (TcpSocket_posix.cpp, TcpSocket_windows.cpp). Sockets block.
namespace vantrel::test::tcp {

using Socket = long long;
constexpr Socket noSocket = -1;

// A socket listening on a free loopback port (IPv4), and that port; throws when none can be made.
Socket listenLoopback(int& port);
// A connection to host:port, or noSocket.
Socket connectTo(const std::string& host, int port);
// The next connection on a listening socket, or noSocket.
Socket acceptOne(Socket listener);
// Reads what is there, at most size bytes: the number read, 0 at the orderly end of the stream,
// below 0 on a failure.
long long receive(Socket s, char* buffer, std::size_t size);
// Sends all of data; false when the link failed first.
bool sendAll(Socket s, const char* data, std::size_t size);
// Ends the sending direction (the other side reads the end of the stream).
void shutdownSending(Socket s);
void closeSocket(Socket s);
// Closes with a reset instead of an orderly end, as a lost network does.
void resetAndClose(Socket s);

// A socket to wait on, and after waitReadable whether it can be read: data, the end of the
// stream or a failure are all there to be read.
struct Watch {
    Socket socket = noSocket;
    bool readable = false;
};
// Waits until one of the sockets can be read or timeoutMs have passed.
void waitReadable(std::vector<Watch>& watches, int timeoutMs);

}  // namespace vantrel::test::tcp

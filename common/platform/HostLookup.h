#pragma once

#include <string>
#include <vector>

// Looking a server's name up without blocking the waiting thread: the system's resolver runs
// in a thread of its own and wakes the waiting one through a handle the socket waits take.
namespace vantrel::platform {

// A handle that becomes readable when another thread signals it, so that a wait for sockets
// can wait for it like any socket: a pipe on POSIX, a connected pair of loopback sockets on
// Windows (whose socket waits take sockets only). Throws vantrel::Error when none can be made.
class Wakeup {
  public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // What to wait for (readable once signal() has been called).
    int handle() const { return static_cast<int>(read_); }
    // From any thread, any number of times.
    void signal();

  private:
    long long read_ = -1, write_ = -1;
};

// Whether text is already a numeric IPv4 or IPv6 address (nothing to look up).
bool isNumericAddress(const std::string& text);

// The numeric addresses of a host name for a TCP connection to port, in the order the system
// gives them; a blocking call of the system's resolver. Empty, with error set to the
// resolver's reason, when the name cannot be looked up.
std::vector<std::string> numericAddresses(const std::string& host, const std::string& port,
                                          std::string& error);

}  // namespace vantrel::platform

#include "data/pg/Wait.h"

#include <poll.h>

#include <cerrno>

namespace vantrel::pg {
namespace {

PollWaiter pollWaiter;
thread_local Waiter* programWaiter = nullptr;
thread_local std::string currentActivity;

}  // namespace

Waiter::Wake PollWaiter::wait(int socket, bool read, bool write,
                              std::chrono::milliseconds timeout) {
    pollfd fd{};
    fd.fd = socket;
    fd.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    const int ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
    int n;
    do {
        n = ::poll(&fd, 1, ms);
    } while (n < 0 && errno == EINTR);
    // An error of poll itself is left to libpq, which finds the socket's state when asked.
    return n == 0 ? Wake::Timeout : Wake::Ready;
}

Waiter& waiter() { return programWaiter ? *programWaiter : pollWaiter; }

void setWaiter(Waiter* w) { programWaiter = w; }

Activity::Activity(std::string what) : previous_(std::move(currentActivity)) {
    currentActivity = std::move(what);
}

Activity::~Activity() { currentActivity = std::move(previous_); }

const std::string& Activity::current() { return currentActivity; }

}  // namespace vantrel::pg

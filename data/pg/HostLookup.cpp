#include "data/pg/HostLookup.h"

#include <memory>
#include <mutex>
#include <thread>

#include "common/platform/HostLookup.h"
#include "data/pg/Connection.h"
#include "data/pg/Messages.h"

namespace vantrel::pg {

namespace {

Resolver& resolver() {
    static Resolver r;
    return r;
}

// What the lookup thread and the waiting thread share; the last of them to let go frees it.
struct Lookup {
    platform::Wakeup wakeup;
    std::mutex mutex;
    bool done = false;
    std::vector<std::string> addresses;
    std::string error;
};

}  // namespace

bool needsLookup(const std::string& host) {
    return !host.empty() && host.front() != '/' && host.find(',') == std::string::npos &&
           !platform::isNumericAddress(host);
}

void setResolver(Resolver r) { resolver() = std::move(r); }

std::vector<std::string> lookUpHost(const std::string& host, const std::string& port,
                                    Waiter& waiter,
                                    std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    auto lookup = std::make_shared<Lookup>();
    Resolver resolve = resolver() ? resolver() : Resolver(&platform::numericAddresses);
    std::thread([lookup, resolve = std::move(resolve), host, port] {
        std::string error;
        std::vector<std::string> addresses = resolve(host, port, error);
        {
            const std::lock_guard lock(lookup->mutex);
            lookup->addresses = std::move(addresses);
            lookup->error = std::move(error);
            lookup->done = true;
        }
        lookup->wakeup.signal();
    }).detach();

    for (;;) {
        {
            const std::lock_guard lock(lookup->mutex);
            if (lookup->done) {
                if (lookup->addresses.empty())
                    throw ConnectError("could not translate host name \"" + host +
                                       "\" to address: " + lookup->error);
                return std::move(lookup->addresses);
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const Waiter::Wake wake = left.count() > 0
                                      ? waiter.wait(lookup->wakeup.handle(), true, false, left)
                                      : Waiter::Wake::Timeout;
        if (wake == Waiter::Wake::Stop) throw ConnectError(connectCanceledMessage);
        if (wake == Waiter::Wake::Timeout && Clock::now() >= deadline)
            throw ConnectError("connection to server at \"" + host + "\", port " + port +
                               " failed: timeout expired");
    }
}

}  // namespace vantrel::pg

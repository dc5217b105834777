#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "data/pg/Wait.h"

namespace vantrel::pg {

// Whether a connection to host needs its name looked up first: not for a numeric address, a
// socket folder (a path) or no host at all.
bool needsLookup(const std::string& host);

// The numeric addresses of host, looked up in a thread of its own while waiter waits for it, so
// that a slow or silent name server shows the wait and can be stopped like any other wait of a
// connection. Throws ConnectError when the user stops it (connectCanceledMessage), when deadline
// passes ("... failed: timeout expired"), or when the name cannot be looked up (libpq's words:
// "could not translate host name "<host>" to address: <reason>"). A lookup stopped or timed
// out goes on in its thread until the resolver returns, and its answer is dropped.
std::vector<std::string> lookUpHost(const std::string& host, const std::string& port,
                                    Waiter& waiter, std::chrono::steady_clock::time_point deadline);

// The resolver lookUpHost calls in its thread: addresses, or none with error set. The system's
// by default; a test sets one that answers late or never (an empty function sets the system's
// again). Set it while no lookup is starting.
using Resolver = std::function<std::vector<std::string>(
    const std::string& host, const std::string& port, std::string& error)>;
void setResolver(Resolver resolver);

}  // namespace vantrel::pg

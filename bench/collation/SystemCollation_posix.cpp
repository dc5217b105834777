#include <sys/utsname.h>
#include <time.h>

#include "bench/collation/SystemCollation.h"

namespace vantrel::bench {

// Linux has no collation of its own apart from the C library's, which depends on the process's
// locale; the grid's order there is ICU's alone.
std::unique_ptr<SystemCollation> openSystemCollation(const std::string&, Punctuation,
                                                     std::string& why) {
    why = "the Windows collation (LCMapStringEx, CompareStringEx) is only on Windows";
    return nullptr;
}

std::string systemDescription() {
    utsname u{};
    if (uname(&u) != 0) return "POSIX";
    return std::string(u.sysname) + " " + u.release;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace vantrel::bench

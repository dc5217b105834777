#pragma once

#include <ctime>

namespace vantrel::platform {

// The calendar date and time of a moment on the workstation's clock (its time zone), safely
// from any thread.
std::tm localTime(std::time_t moment);

}  // namespace vantrel::platform

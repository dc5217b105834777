#include "common/platform/LocalTime.h"

namespace vantrel::platform {

std::tm localTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local;
}

}  // namespace vantrel::platform

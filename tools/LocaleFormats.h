#pragma once

#include <string>
#include <string_view>

#include "common/RegionalSettings.h"

namespace vantrel {

// Regional settings from the C library's locale (LC_NUMERIC, LC_TIME), for programs that run
// without Qt.
class LocaleFormats {
  public:
    // Translates a strftime format (%d %m %Y %H %M %S ...) into the pattern letters of
    // RegionalSettings; time-zone fields and unknown conversions are left out.
    static std::string fromStrftime(std::string_view format);
    // The settings of the current locale (call setlocale first): RADIXCHAR, D_FMT, T_FMT,
    // AM_STR and PM_STR.
    static RegionalSettings fromCurrentLocale();
};

}  // namespace vantrel

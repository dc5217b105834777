#pragma once

#include <string>
#include <string_view>

#include "common/RegionalSettings.h"

namespace vantrel {

// The user's regional settings for programs that run without Qt: from the C library's locale
// (LC_NUMERIC, LC_TIME) on POSIX, from the user's own settings on Windows
// (LocaleFormats_<platform>.cpp).
class LocaleFormats {
  public:
    // Translates a strftime format (%d %m %Y %H %M %S ...) into the pattern letters of
    // RegionalSettings; time-zone fields and unknown conversions are left out.
    static std::string fromStrftime(std::string_view format);
    // The settings of the current locale (on POSIX call setlocale first): the decimal and
    // thousands separators, the short date and time patterns, the AM and PM words.
    static RegionalSettings fromCurrentLocale();
};

}  // namespace vantrel

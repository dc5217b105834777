#include <windows.h>

#include <string>

#include "tools/LocaleFormats.h"

namespace vantrel {

namespace {

// One of the user's regional settings, in UTF-8; empty when Windows has none.
std::string userSetting(LCTYPE what) {
    wchar_t text[128];
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, text, 128);
    if (n <= 1) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, n - 1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, n - 1, out.data(), bytes, nullptr, nullptr);
    return out;
}

// Windows writes its date and time patterns with the same letters as the regional settings
// (d, M, y, H, h, m, s, quoted text), except the AM/PM mark: "tt" for the word, "t" for its
// first letter.
std::string fromWindowsPattern(const std::string& pattern) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == 't') {
            const bool both = i + 1 < pattern.size() && pattern[i + 1] == 't';
            out += both ? "AP" : "A";
            if (both) ++i;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

RegionalSettings LocaleFormats::fromCurrentLocale() {
    RegionalSettings rs;
    if (std::string s = userSetting(LOCALE_SDECIMAL); !s.empty()) rs.decimalSeparator = s;
    if (std::string s = userSetting(LOCALE_STHOUSAND); !s.empty()) rs.thousandSeparator = s;
    if (std::string s = userSetting(LOCALE_SSHORTDATE); !s.empty())
        rs.shortDateFormat = fromWindowsPattern(s);
    if (std::string s = userSetting(LOCALE_STIMEFORMAT); !s.empty())
        rs.longTimeFormat = fromWindowsPattern(s);
    if (std::string s = userSetting(LOCALE_S1159); !s.empty()) rs.amText = s;
    if (std::string s = userSetting(LOCALE_S2359); !s.empty()) rs.pmText = s;
    return rs;
}

}  // namespace vantrel

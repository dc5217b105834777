/*
 * Reads the current locale's LC_NUMERIC and LC_TIME values through nl_langinfo. Each
 * RegionalSettings default is replaced only when the locale value, or its translated pattern, is
 * non-empty.
 */
#include <langinfo.h>

#include "tools/LocaleFormats.h"

namespace vantrel {

RegionalSettings LocaleFormats::fromCurrentLocale() {
    RegionalSettings rs;
    std::string_view radix = nl_langinfo(RADIXCHAR);
    if (!radix.empty()) rs.decimalSeparator = std::string(radix);
    std::string_view group = nl_langinfo(THOUSEP);
    if (!group.empty()) rs.thousandSeparator = std::string(group);
    std::string date = fromStrftime(nl_langinfo(D_FMT));
    if (!date.empty()) rs.shortDateFormat = date;
    // In the C locale, T_FMT "%H:%M:%S" becomes "HH:mm:ss".
    std::string time = fromStrftime(nl_langinfo(T_FMT));
    if (!time.empty()) rs.longTimeFormat = time;
    std::string_view am = nl_langinfo(AM_STR), pm = nl_langinfo(PM_STR);
    if (!am.empty()) rs.amText = std::string(am);
    if (!pm.empty()) rs.pmText = std::string(pm);
    return rs;
}

}  // namespace vantrel

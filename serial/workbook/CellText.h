#pragma once

#include <string>
#include <string_view>

#include "common/RegionalSettings.h"

namespace vantrel::workbook {

// The text forms of numbers a cell can show.
class CellText {
  public:
    // A number in general form: rounded to 15 significant digits, plain when
    // 0.0001 <= |v| < 10^15 (or v is 0), otherwise scientific (1E15, 1.5E-6, 5E-5).
    static void appendNumber(std::string& out, double value, std::string_view decimalSeparator);
    // A date serial (days since 30 Dec 1899, or since 1 Jan 1904 with date1904) in the short
    // date format, plus a space and the long time format when the time of day is not
    // midnight. Returns false, writing nothing, when value lies outside 0..2958465.99999.
    static bool appendDateTime(std::string& out, double value, bool date1904,
                               const RegionalSettings& rs);
    // The value's fraction of a day in the long time format.
    static void appendTimeOfDay(std::string& out, double value, const RegionalSettings& rs);
};

}  // namespace vantrel::workbook

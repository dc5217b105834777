#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::workbook {

// How a number shows in a cell too narrow for its text, as spreadsheet programs show it: a
// number is never cut, it is written shorter or not at all.
class NumberFit {
  public:
    // Width of a text in the units of the cell's width (pixels of the cell's font).
    using Measure = std::function<int(std::string_view)>;

    // A number in general form. shown is its full text (15 significant digits, plain or
    // scientific, with decimalSeparator); when that does not fit in width, the value with
    // fewer decimals, then in scientific notation with fewer digits (1.44216E+15), and when
    // nothing fits, "#" repeated across the cell.
    static std::string general(double value, std::string_view shown, int width,
                               const Measure& measure, std::string_view decimalSeparator);

    // A number its format writes (a date, a time, #,##0.00): the text, or "#" repeated
    // across the cell when it does not fit.
    static std::string formatted(std::string_view shown, int width, const Measure& measure);

    // As many "#" as fit in width (none when not even one does).
    static std::string hashes(int width, const Measure& measure);

    // The value rounded to the given number of decimals (tie away from zero), plain, without
    // trailing zeros: (2.5, 0) is "3", (-0.04, 1) is "0", (1234.5678, 2) is "1234.57".
    static std::string plain(double value, int decimals, std::string_view decimalSeparator);
    // The value in scientific notation with at most `digits` significant digits, as a cell in
    // general form shortens it: (8690123456789012, 3) is "8.69E+15", (0.00001, 3) "1E-05".
    static std::string scientific(double value, int digits, std::string_view decimalSeparator);
};

}  // namespace vantrel::workbook

#pragma once

#include <string>
#include <string_view>

#include "serial/workbook/Value.h"

namespace vantrel::workbook::formula {

// The formatter of the TEXT() function: formats a value with a number format code.
//
// Up to four sections separated by ";" (positive; negative; zero; text). Number sections know
// the placeholders 0 # ?, "." and "," (thousands, or a trailing "," that divides by 1000),
// % and E+/E- exponents; date and time sections know y m d h s (m after h or before s is
// minutes), mmm/mmmm and ddd/dddd in English, AM/PM and A/P, [h] [m] [s] elapsed time and
// fractions of a second. Quoted text, \x, and other characters such as - / : ( ) $ and space
// are copied; _x gives a space; *x and [Red]-style colours are ignored; "General" writes the
// number as a formula's text would. @ stands for the text of a text value.
class TextFunctionFormat {
  public:
    // Text with the formatted value, or #VALUE! for a date beyond the calendar.
    static Value format(const Value& v, std::string_view code, bool date1904);
};

}  // namespace vantrel::workbook::formula

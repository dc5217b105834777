#pragma once

#include <string>
#include <string_view>

#include "serial/workbook/Value.h"

namespace vantrel::workbook::formula {

// Conversions between value kinds as formulas apply them.
class Coerce {
public:
    // Longest text a formula may produce, in characters; a longer one gives #VALUE!.
    static constexpr std::size_t kMaxTextLength = 32767;

    // A number written in text with "." as decimal separator: surrounding spaces, a sign,
    // thousands separators ",", an exponent and a trailing "%" are allowed.
    static bool parseNumber(std::string_view text, double& out);

    // A number as text: rounded to 15 significant digits, plain when 0 or 1E-4 <= |x| < 1E15,
    // otherwise scientific ("1E15", "1.5E-6"); "." as decimal separator.
    static std::string numberToText(double d);

    // Blank is 0, TRUE 1, text must parse as a number (#VALUE! otherwise), errors stay.
    // Each returns false and sets err when the value cannot convert.
    static bool toNumber(const Value& v, double& out, ErrorValue& err);
    // Blank is "", numbers as numberToText, booleans "TRUE"/"FALSE".
    static bool toText(const Value& v, std::string& out, ErrorValue& err);
    // Numbers are TRUE unless 0, text "TRUE"/"FALSE" in any case, blank FALSE.
    static bool toBoolean(const Value& v, bool& out, ErrorValue& err);

    // Orders two values without errors as the comparison operators do: numbers before text
    // before booleans; text without regard to case; a blank is 0, "" or FALSE to match the other.
    static int compare(const Value& a, const Value& b);
    // Equal when they agree to 15 significant digits.
    static bool numbersEqual(double a, double b);

    // The number's text length check: true when text fits kMaxTextLength characters.
    static bool fits(std::string_view text);
};

}  // namespace vantrel::workbook::formula

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/workbook/Value.h"

namespace vantrel::workbook::formula {

// The separators a formatted number is written with: the format code's "." and "," stand for
// them. TEXT() writes "." and ","; the view writes the regional ones.
struct FormatSymbols {
    std::string decimal = ".";
    std::string group = ",";
};

// A value as a number format writes it.
struct FormattedValue {
    std::string text;
    // The colour the section names ([Red], [Color10]), 0xAARRGGBB; 0 for none.
    std::uint32_t color = 0;
    // False when the format cannot write the number: a date or time before 0 or past the
    // calendar, or conditions that leave the number out. A cell shows "#" across instead.
    bool valid = true;
    // The section is "General" alone: the number in general form, which a cell may shorten.
    bool general = false;
    // A fill (*x): the character repeated to fill a cell, and the place in text where the
    // repeats go; empty for none. TEXT() leaves it out.
    std::string fill = {};
    std::size_t fillAt = 0;
};

// The number format engine: formats a value with a number format code, for the TEXT()
// function and for the cells the view paints.
//
// Up to four sections separated by ";" (positive; negative; zero; text), or sections chosen
// by conditions ([>=100]; [<0]; the rest). Number sections know the placeholders 0 # ?, "."
// and "," (thousands, or a trailing "," that divides by 1000), %, E+/E- exponents (with
// optional digits before the point, ##0.0E+0, the exponent is a multiple of their count) and
// fractions (# ?/?, ?/8); date and time sections know y m d h s (m after h or before s is
// minutes), mmm/mmmm and ddd/dddd in English, AM/PM and A/P, [h] [m] [s] elapsed time and
// fractions of a second. Quoted text, \x, and other characters such as - / : ( ) $ and space
// are copied; _x gives a space; *x is reported beside the text (FormattedValue::fill); [$€-407]
// gives its currency symbol and [$-409] nothing; [Red]-style colours are reported beside the text;
// "General" writes the number in general form. @ stands for the text of a text value.
class TextFunctionFormat {
  public:
    // TEXT(): text with the formatted value, or #VALUE! for a number the format cannot write.
    static Value format(const Value& v, std::string_view code, bool date1904);

    // A number as the code writes it. An empty code writes nothing.
    static FormattedValue formatNumber(double value, std::string_view code, bool date1904,
                                       const FormatSymbols& symbols);
    // A text as the code's text section writes it (the fourth section, or a first one with
    // @); the text itself when there is none.
    static FormattedValue formatText(std::string_view text, std::string_view code);
};

}  // namespace vantrel::workbook::formula

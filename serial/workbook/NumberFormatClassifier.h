#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel::workbook {

// How a cell's number format shows a number.
enum class NumberClass : std::uint8_t { General, Date, TimeOnly };

// Classifies number formats by their date and time parts.
class NumberFormatClassifier {
  public:
    // Built-in formats: 14-17 and 22 are dates, 18-21 and 45-47 times, the rest general.
    static NumberClass builtin(int id);
    // The code of a built-in format (0-49); "General" for the ids without one.
    static std::string_view builtinCode(int id);
    // A custom format code: Date when it has a date part (y, d, m as month), TimeOnly when it
    // has time parts (h, s, m as minutes, [h] [m] [s], AM/PM, A/P) and no date part. Quoted
    // text, escaped characters (\x, _x, *x) and bracketed colours, conditions and locales are
    // not parts.
    static NumberClass classify(std::string_view code);
};

}  // namespace vantrel::workbook

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::workbook::formula {

// UTF-8 helpers for the text functions. Text functions count characters as Unicode code
// points; invalid bytes count as one character each and come back as U+FFFD.
class Utf8 {
  public:
    static std::u32string decode(std::string_view s);
    static std::string encode(std::u32string_view s);
    // Appends one code point (below 0x110000) in UTF-8.
    static void append(std::string& out, char32_t c);
    static std::size_t length(std::string_view s);

    // Simple case mapping for Latin (with the Romanian letters), Greek and Cyrillic.
    static char32_t lower(char32_t c);
    static char32_t upper(char32_t c);
    static std::string toLower(std::string_view s);
    static std::string toUpper(std::string_view s);
    static std::u32string fold(std::string_view s);  // decoded and lower-cased

    // Compares without regard to case: <0, 0 or >0.
    static int compareNoCase(std::string_view a, std::string_view b);
    static bool equalNoCase(std::string_view a, std::string_view b);

    // Matches text against a pattern without regard to case: * any run, ? one character,
    // ~ makes the next character literal. Both folded already.
    static bool wildcardMatch(std::u32string_view pattern, std::u32string_view text);
    // Position of the first match of the wildcard pattern in text at or after start, or npos.
    static std::size_t wildcardFind(std::u32string_view pattern, std::u32string_view text,
                                    std::size_t start);
};

}  // namespace vantrel::workbook::formula

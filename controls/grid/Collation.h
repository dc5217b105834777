#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace vantrel::grid {

// The rules that order texts in a language (ICU's collation of a locale, the common rules of
// all languages for an empty or unknown name). Texts are UTF-8.
class Collation {
  public:
    explicit Collation(const std::string& locale = {});
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    const std::string& locale() const { return locale_; }
    // Appends the text's sort key: keys compare byte by byte as the texts compare.
    void appendKey(std::string_view text, std::string& out) const;
    // Whether the collation orders texts of ASCII characters one character at a time (no
    // character of them joins with another or stands for several), so that appendAsciiKey()
    // can make their keys from a table. Checked against ICU's own order when made.
    bool ordersAsciiByTable() const { return asciiByTable_; }
    // A key of an ASCII text from the table; such keys compare among themselves as the texts
    // do (not with appendKey()'s).
    void appendAsciiKey(std::string_view ascii, std::string& out) const;
    // <0, 0 or >0 as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;
    // The same for two ASCII texts, from the table (when ordersAsciiByTable()): as their
    // appendAsciiKey() keys compare, without making them.
    int compareAscii(std::string_view a, std::string_view b) const;

  private:
    void buildAsciiTable();

    std::string locale_;
    UCollator* collator_ = nullptr;
    // Each ASCII character's weights at the three levels as their rank among the weights of
    // ASCII characters (one byte each, in the same order; 0: ignored at that level).
    struct Weights {
        uint8_t primary = 0, secondary = 0, tertiary = 0;
    };
    std::array<Weights, 128> ascii_{};
    bool asciiByTable_ = false;
    bool sameSecondary_ = false;  // the secondary level never tells two ASCII texts apart
};

}  // namespace vantrel::grid

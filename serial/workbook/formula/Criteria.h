#pragma once

#include <string>

#include "serial/workbook/Value.h"

namespace vantrel::workbook::formula {

// A condition of SUMIF, COUNTIF and their kin: a value, or a text such as ">5", "<>x", "=abc",
// "a*" with an optional comparison in front. Text compares without regard to case; with = and
// <> the wildcards * and ? apply and ~ makes the next one literal. A number condition also
// matches text that reads as the same number. "" matches blank cells and empty text, "="
// only blank cells, "<>" every cell that is not blank.
class Criteria {
  public:
    explicit Criteria(const Value& condition);
    bool matches(const Value& v) const;

    enum class Cmp : std::uint8_t { Eq, Ne, Lt, Gt, Le, Ge };
    enum class Kind : std::uint8_t { Number, Text, Boolean, Error, Blank, BlankOrEmpty, NotBlank };
    Cmp cmp() const { return cmp_; }
    Kind kind() const { return kind_; }
    double number() const { return number_; }
    bool boolean() const { return boolean_; }
    ErrorValue error() const { return error_; }
    // The folded text of a Text condition, and whether it holds wildcards.
    const std::u32string& pattern() const { return pattern_; }
    bool wildcards() const;

  private:
    Cmp cmp_ = Cmp::Eq;
    Kind kind_ = Kind::Text;
    double number_ = 0;
    bool boolean_ = false;
    ErrorValue error_ = ErrorValue::Null;
    std::string text_;
    std::u32string pattern_;  // folded, for = and <>

    bool equalTo(const Value& v) const;
    bool order(int c) const;
};

}  // namespace vantrel::workbook::formula

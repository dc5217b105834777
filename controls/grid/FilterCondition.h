#pragma once

#include <string>
#include <string_view>

#include "common/RegionalSettings.h"
#include "controls/grid/CellFormat.h"
#include "controls/grid/TextFold.h"

namespace vantrel::grid {

class Collation;

// A column's filter condition, written as the column shows its values:
//
//   = x   <> x   < x   <= x   > x   >= x   between x and y   (any other text: contains it)
//
// In date, time, number and currency columns x is written in the regional format the grid
// shows (dates and times as regional::readDateTime reads them: the short date's order with any
// of . / - between its numbers, the year of this year when left out, the long time with or
// without seconds; decimal and digit group separators); a date compared with a date-and-time
// column stands for its whole day. Text is compared
// without regard to letter case (Unicode case folding); <, >, and between order texts by the
// collation. "Contains" looks for the text in the value as shown. Check columns take the
// regional words for true and false after = and <>.
class FilterCondition {
  public:
    enum class Op { Contains, Eq, Ne, Lt, Le, Gt, Ge, Between };

    FilterCondition() = default;
    // Parses a condition; throws vantrel::Error with a message for the user when the text
    // cannot be read in the column's format. The collation must outlive the condition.
    FilterCondition(std::string_view text, CellKind kind, const RegionalSettings& settings,
                    const Collation* collation);
    // The message for a condition that does not parse; empty when it does.
    static std::string problem(std::string_view text, CellKind kind,
                               const RegionalSettings& settings);

    Op op() const { return op_; }
    // Whether a non-null value, in the server's text format, passes.
    bool matches(std::string_view raw) const;

  private:
    enum class Domain { Text, Shown, Number, Bool };
    // A value of the numeric domains: [lo, hi) for a whole day, or the single point lo.
    struct Bound {
        double lo = 0, hi = 0;
        bool span = false;
    };
    Bound parseBound(std::string_view text) const;
    bool compare(double v) const;

    Op op_ = Op::Contains;
    Domain domain_ = Domain::Text;
    CellKind kind_ = CellKind::Text;
    RegionalSettings settings_;
    const Collation* collation_ = nullptr;
    FoldedText folded_;
    std::string text_, text2_;  // text operands
    Bound a_, b_;
    bool truth_ = false;
};

// The value of a non-null cell as a number to compare: numbers as such, dates as days from
// 1970-01-01, date-and-time as seconds from then, times of day as seconds; false when the text
// is not one (special values such as infinity read as infinities).
bool comparableValue(CellKind kind, std::string_view raw, double& out);

}  // namespace vantrel::grid

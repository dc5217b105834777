#include "controls/grid/FilterCondition.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "common/Error.h"
#include "common/RegionalFormat.h"
#include "controls/grid/Collation.h"

namespace vantrel::grid {

namespace {

constexpr double kDay = 86400;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

bool startsWithNoCase(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(s[i]) != lowerAscii(word[i])) return false;
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ---- values in the server's text format ----

bool special(std::string_view raw, double& out) {
    if (raw == "infinity")
        out = HUGE_VAL;
    else if (raw == "-infinity")
        out = -HUGE_VAL;
    else
        return false;
    return true;
}

// "YYYY-MM-DD" (the year may be longer), then the rest of the text after it.
bool serverDate(std::string_view s, long long& days, std::string_view& rest) {
    std::size_t dash = s.find('-', 1);
    if (dash == std::string_view::npos || dash < 4) return false;
    int y, m, d;
    if (!digitsAt(s, 0, dash, y) || !digitsAt(s, dash + 1, 2, m) || s.size() < dash + 6 ||
        s[dash + 3] != '-' || !digitsAt(s, dash + 4, 2, d))
        return false;
    rest = s.substr(dash + 6);
    if (rest.ends_with(" BC")) y = 1 - y;
    days = regional::daysFromCivil(y, m, d);
    return true;
}

// "HH:MM:SS[.ffffff]" and whatever follows (a zone).
bool serverTime(std::string_view s, double& seconds) {
    int h, m, sec;
    if (!digitsAt(s, 0, 2, h) || s.size() < 8 || s[2] != ':' || !digitsAt(s, 3, 2, m) ||
        s[5] != ':' || !digitsAt(s, 6, 2, sec))
        return false;
    double frac = 0;
    if (s.size() > 8 && s[8] == '.') {
        double scale = 0.1;
        for (std::size_t i = 9; i < s.size() && isDigit(s[i]); ++i, scale /= 10)
            frac += (s[i] - '0') * scale;
    }
    seconds = double(h * 3600 + m * 60 + sec) + frac;
    return true;
}

// ---- operands in the regional format ----

// A date, a time or both as written under the regional settings (a date without a year is in
// the current one); a time of day runs to 23:59:59.
bool regionalDateTime(std::string_view text, const RegionalSettings& rs,
                      regional::ReadDateTime& r) {
    return regional::readDateTime(text, rs, regional::currentYear(), r) &&
           (!r.hasTime || r.value.hour <= 23);
}

double dayOf(const regional::DateTime& t) {
    return double(regional::daysFromCivil(t.year, t.month, t.day));
}

double secondsOf(const regional::DateTime& t) {
    return t.hour * 3600.0 + t.minute * 60.0 + t.second;
}

// A number with the regional decimal separator and, optionally, digit group separators
// between groups of three digits.
bool regionalNumber(std::string_view text, const RegionalSettings& rs, double& out) {
    std::string plain;
    std::size_t j = 0;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
        if (text[j] == '-') plain += '-';
        ++j;
    }
    const std::string& group = rs.thousandSeparator;
    // A group separator that is a kind of space is also typed as a plain space.
    const bool spaceGroup = group == " " || group == "\u00A0" || group == "\u202F";
    int groupDigits = -1;  // digits since the last group separator; -1 before the first
    int intDigits = 0;
    while (j < text.size()) {
        if (isDigit(text[j])) {
            plain += text[j++];
            ++intDigits;
            if (groupDigits >= 0) ++groupDigits;
            continue;
        }
        std::size_t sep = 0;
        if (!group.empty() && text.substr(j).starts_with(group))
            sep = group.size();
        else if (spaceGroup && text[j] == ' ')
            sep = 1;
        if (sep == 0 || intDigits == 0) break;
        if (groupDigits >= 0 ? groupDigits != 3 : intDigits > 3) return false;
        groupDigits = 0;
        j += sep;
    }
    if (groupDigits >= 0 && groupDigits != 3) return false;
    int fracDigits = 0;
    if (!rs.decimalSeparator.empty() && text.substr(j).starts_with(rs.decimalSeparator)) {
        j += rs.decimalSeparator.size();
        plain += '.';
        while (j < text.size() && isDigit(text[j])) plain += text[j++], ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return false;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        plain += 'e';
        ++j;
        if (j < text.size() && (text[j] == '-' || text[j] == '+')) plain += text[j++];
        if (j >= text.size() || !isDigit(text[j])) return false;
        while (j < text.size() && isDigit(text[j])) plain += text[j++];
    }
    if (j != text.size()) return false;
    auto r = std::from_chars(plain.data(), plain.data() + plain.size(), out);
    return r.ec == std::errc() && r.ptr == plain.data() + plain.size();
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// How a value of a kind is written, for messages.
std::string formatHint(CellKind kind, const RegionalSettings& rs) {
    switch (kind) {
        case CellKind::Date:
            return "a date in the form " + rs.shortDateFormat;
        case CellKind::DateTime:
            return "a date in the form " + rs.shortDateFormat + ", with or without a time " +
                   rs.longTimeFormat;
        case CellKind::Time:
            return "a time in the form " + rs.longTimeFormat;
        case CellKind::Number:
        case CellKind::Currency:
            return "a number written like 1" + rs.thousandSeparator + "234" + rs.decimalSeparator +
                   "5";
        case CellKind::Check:
            return rs.trueText + " or " + rs.falseText;
        default:
            return "a text";
    }
}

// "x and y" for a range in a column of this kind.
std::string rangeExample(CellKind kind, const RegionalSettings& rs) {
    switch (kind) {
        case CellKind::Date:
        case CellKind::DateTime:
            return regional::formatPattern(rs.shortDateFormat, {2024, 1, 1}, rs) + " and " +
                   regional::formatPattern(rs.shortDateFormat, {2024, 1, 31}, rs);
        case CellKind::Time:
            return regional::formatPattern(rs.longTimeFormat, {.hour = 8}, rs) + " and " +
                   regional::formatPattern(rs.longTimeFormat, {.hour = 16, .minute = 30}, rs);
        case CellKind::Number:
        case CellKind::Currency:
            return "1 and 1" + rs.decimalSeparator + "5";
        default:
            return "A and M";
    }
}

bool ordered(CellKind kind) {
    return kind == CellKind::Number || kind == CellKind::Currency || kind == CellKind::Date ||
           kind == CellKind::DateTime || kind == CellKind::Time;
}

}  // namespace

bool comparableValue(CellKind kind, std::string_view raw, double& out) {
    switch (kind) {
        case CellKind::Number:
        case CellKind::Currency:
            return parseNumber(raw, out);
        case CellKind::Date: {
            if (special(raw, out)) return true;
            long long days;
            std::string_view rest;
            if (!serverDate(raw, days, rest)) return false;
            out = double(days);
            return true;
        }
        case CellKind::DateTime: {
            if (special(raw, out)) return true;
            long long days;
            std::string_view rest;
            if (!serverDate(raw, days, rest)) return false;
            double seconds = 0;
            if (rest.size() > 1 && (rest[0] == ' ' || rest[0] == 'T'))
                serverTime(rest.substr(1), seconds);
            out = double(days) * kDay + seconds;
            return true;
        }
        case CellKind::Time:
            return serverTime(raw, out);
        default:
            return false;
    }
}

FilterCondition::Bound FilterCondition::parseBound(std::string_view text) const {
    text = trim(text);
    Bound b;
    bool ok = false;
    switch (kind_) {
        case CellKind::Number:
        case CellKind::Currency:
            ok = regionalNumber(text, settings_, b.lo);
            break;
        case CellKind::Date:
        case CellKind::Time:
        case CellKind::DateTime: {
            regional::ReadDateTime r;
            if (!regionalDateTime(text, settings_, r)) break;
            if (kind_ == CellKind::Time) {
                ok = !r.hasDate;
                b.lo = secondsOf(r.value);
            } else if (kind_ == CellKind::Date) {
                ok = !r.hasTime;
                b.lo = dayOf(r.value);
            } else if (!r.hasDate) {
                ok = false;
            } else if (!r.hasTime) {  // the date alone stands for its whole day
                ok = true;
                b.lo = dayOf(r.value) * kDay;
                b.hi = b.lo + kDay;
                b.span = true;
            } else {
                ok = true;
                b.lo = dayOf(r.value) * kDay + secondsOf(r.value);
            }
            break;
        }
        default:
            break;
    }
    if (!ok) throw Error(quoted(text) + " is not " + formatHint(kind_, settings_));
    if (!b.span) b.hi = b.lo;
    return b;
}

FilterCondition::FilterCondition(std::string_view text, CellKind kind,
                                 const RegionalSettings& settings, const Collation* collation)
    : kind_(kind), settings_(settings), collation_(collation) {
    text = trim(text);
    static const std::pair<const char*, Op> ops[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
                                                     {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt}};
    std::string_view operand = text;
    std::string_view symbol;
    if (startsWithNoCase(text, "between ")) {
        op_ = Op::Between;
        operand = trim(text.substr(8));
        symbol = "between";
    } else {
        for (auto& [sym, op] : ops) {
            if (text.starts_with(sym)) {
                op_ = op;
                symbol = sym;
                operand = trim(text.substr(std::strlen(sym)));
                break;
            }
        }
    }
    if (op_ != Op::Contains && operand.empty())
        throw Error("A value is missing after " + quoted(symbol));

    if (op_ == Op::Contains) {
        // As shown: the formatted text of dates, numbers and the like, the text itself.
        domain_ =
            (kind == CellKind::Text || kind == CellKind::Plain) ? Domain::Text : Domain::Shown;
        folded_ = FoldedText(operand);
        return;
    }
    std::string_view second;
    if (op_ == Op::Between) {
        // "between x and y": the last " and " parts the two values.
        std::size_t at = std::string_view::npos;
        for (std::size_t k = operand.size(); k-- > 0;)
            if (startsWithNoCase(operand.substr(k), " and ")) {
                at = k;
                break;
            }
        if (at == std::string_view::npos || trim(operand.substr(0, at)).empty() ||
            trim(operand.substr(at + 5)).empty())
            throw Error("Write a range as: between " + rangeExample(kind, settings));
        second = trim(operand.substr(at + 5));
        operand = trim(operand.substr(0, at));
    }
    if (ordered(kind)) {
        domain_ = Domain::Number;
        a_ = parseBound(operand);
        if (op_ == Op::Between) b_ = parseBound(second);
        return;
    }
    if (kind == CellKind::Check) {
        if (op_ != Op::Eq && op_ != Op::Ne)
            throw Error("Check values are compared only with = and <>, for example = " +
                        settings.trueText);
        domain_ = Domain::Bool;
        FoldedText word(operand);
        if (word.equals(settings.trueText) || word.equals("true"))
            truth_ = true;
        else if (word.equals(settings.falseText) || word.equals("false"))
            truth_ = false;
        else
            throw Error(quoted(operand) + " is not " + formatHint(kind, settings));
        return;
    }
    domain_ = Domain::Text;
    text_ = std::string(operand);
    text2_ = std::string(second);
    folded_ = FoldedText(operand);
}

std::string FilterCondition::problem(std::string_view text, CellKind kind,
                                     const RegionalSettings& settings) {
    try {
        FilterCondition(text, kind, settings, nullptr);
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

bool FilterCondition::compare(double v) const {
    switch (op_) {
        case Op::Eq:
            return a_.lo <= v && (a_.span ? v < a_.hi : v <= a_.lo);
        case Op::Ne:
            return !(a_.lo <= v && (a_.span ? v < a_.hi : v <= a_.lo));
        case Op::Lt:
            return v < a_.lo;
        case Op::Le:
            return a_.span ? v < a_.hi : v <= a_.lo;
        case Op::Gt:
            return a_.span ? v >= a_.hi : v > a_.lo;
        case Op::Ge:
            return v >= a_.lo;
        case Op::Between:
            return v >= a_.lo && (b_.span ? v < b_.hi : v <= b_.lo);
        case Op::Contains:
            break;
    }
    return false;
}

bool FilterCondition::matches(std::string_view raw) const {
    switch (domain_) {
        case Domain::Shown:
            return folded_.in(formatCell(kind_, raw, settings_));
        case Domain::Number: {
            double v;
            return comparableValue(kind_, raw, v) && compare(v);
        }
        case Domain::Bool:
            return (raw == "t") == (op_ == Op::Eq ? truth_ : !truth_);
        case Domain::Text:
            break;
    }
    if (op_ == Op::Contains) return folded_.in(raw);
    if (op_ == Op::Eq) return folded_.equals(raw);
    if (op_ == Op::Ne) return !folded_.equals(raw);
    auto cmp = [&](const std::string& operand) {
        if (collation_) return collation_->compare(raw, operand);
        int r = raw.compare(operand);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    };
    switch (op_) {
        case Op::Lt:
            return cmp(text_) < 0;
        case Op::Le:
            return cmp(text_) <= 0;
        case Op::Gt:
            return cmp(text_) > 0;
        case Op::Ge:
            return cmp(text_) >= 0;
        case Op::Between:
            return cmp(text_) >= 0 && cmp(text2_) <= 0;
        default:
            return false;
    }
}

}  // namespace vantrel::grid

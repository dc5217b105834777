#include "serial/workbook/formula/TextFunctionFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/NumberText.h"
#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/DateSerial.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {
namespace {

struct Tok {
    enum Kind {
        Literal,
        Digit,
        Point,
        Comma,
        Percent,
        Exponent,
        Date,
        AmPm,
        Elapsed,
        TextAt,
        General
    };
    Kind kind;
    std::string text;  // literal text, date code (lower case), exponent sign, AM/PM as written
};

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool startsNoCase(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(s[at + i]) != lowerAscii(word[i])) return false;
    return true;
}

// Length of the UTF-8 sequence starting at s[i].
std::size_t charLength(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

std::vector<std::string_view> sections(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '\\')
            ++i;
        else if (!quoted && c == ';') {
            out.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(code.substr(start));
    return out;
}

std::vector<Tok> tokenize(std::string_view s) {
    std::vector<Tok> t;
    auto literal = [&](std::string text) {
        if (!t.empty() && t.back().kind == Tok::Literal)
            t.back().text += text;
        else
            t.push_back({Tok::Literal, std::move(text)});
    };
    for (std::size_t i = 0; i < s.size();) {
        char c = s[i];
        char lc = lowerAscii(c);
        if (c == '"') {
            std::size_t end = s.find('"', i + 1);
            if (end == std::string_view::npos) end = s.size();
            literal(std::string(s.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else if (c == '\\' && i + 1 < s.size()) {
            std::size_t n = charLength(s, i + 1);
            literal(std::string(s.substr(i + 1, n)));
            i += 1 + n;
        } else if (c == '_' && i + 1 < s.size()) {
            literal(" ");
            i += 1 + charLength(s, i + 1);
        } else if (c == '*' && i + 1 < s.size()) {
            i += 1 + charLength(s, i + 1);
        } else if (c == '[') {
            std::size_t end = s.find(']', i);
            if (end == std::string_view::npos) end = s.size();
            std::string inside(s.substr(i + 1, end - i - 1));
            std::string low;
            for (char x : inside) low += lowerAscii(x);
            if (!low.empty() && low.find_first_not_of(low[0]) == std::string::npos &&
                (low[0] == 'h' || low[0] == 'm' || low[0] == 's'))
                t.push_back({Tok::Elapsed, low});
            else if (!inside.empty() && inside[0] == '$')
                literal(inside.substr(1, inside.find('-') == std::string::npos
                                             ? std::string::npos
                                             : inside.find('-') - 1));
            i = end + 1;
        } else if (startsNoCase(s, i, "general")) {
            t.push_back({Tok::General, ""});
            i += 7;
        } else if (startsNoCase(s, i, "am/pm")) {
            t.push_back({Tok::AmPm, std::string(s.substr(i, 5))});
            i += 5;
        } else if (startsNoCase(s, i, "a/p")) {
            t.push_back({Tok::AmPm, std::string(s.substr(i, 3))});
            i += 3;
        } else if (c == '0' || c == '#' || c == '?') {
            t.push_back({Tok::Digit, std::string(1, c)});
            ++i;
        } else if (c == '.') {
            // After seconds, ".00" is a fraction of a second.
            bool afterSeconds = false;
            for (auto it = t.rbegin(); it != t.rend(); ++it) {
                if (it->kind == Tok::Literal) continue;
                afterSeconds =
                    (it->kind == Tok::Date || it->kind == Tok::Elapsed) && it->text[0] == 's';
                break;
            }
            if (afterSeconds && i + 1 < s.size() && s[i + 1] == '0') {
                std::size_t n = 0;
                while (i + 1 + n < s.size() && s[i + 1 + n] == '0') ++n;
                t.push_back({Tok::Date, "." + std::string(n, '0')});
                i += 1 + n;
            } else {
                t.push_back({Tok::Point, "."});
                ++i;
            }
        } else if (c == ',') {
            t.push_back({Tok::Comma, ","});
            ++i;
        } else if (c == '%') {
            t.push_back({Tok::Percent, "%"});
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            t.push_back({Tok::Exponent, std::string(1, s[i + 1])});
            i += 2;
        } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
            std::size_t n = 0;
            while (i + n < s.size() && lowerAscii(s[i + n]) == lc) ++n;
            t.push_back({Tok::Date, std::string(n, lc)});
            i += n;
        } else if (c == '@') {
            t.push_back({Tok::TextAt, ""});
            ++i;
        } else {
            std::size_t n = charLength(s, i);
            literal(std::string(s.substr(i, n)));
            i += n;
        }
    }
    return t;
}

bool isDateSection(const std::vector<Tok>& t) {
    for (const Tok& k : t)
        if (k.kind == Tok::Date || k.kind == Tok::Elapsed || k.kind == Tok::AmPm) return true;
    return false;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};

std::string padded(long long v, std::size_t width) {
    std::string s = std::to_string(v);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

bool formatDate(double v, std::vector<Tok>& t, bool date1904, std::string& out) {
    if (!(v >= 0 && v < 3e6)) return false;  // past 31 December 9999 in either date system
    int fraction = 0;
    bool ampm = false;
    for (const Tok& k : t) {
        // The time is rounded once, to the finest fraction of a second the format shows.
        if (k.kind == Tok::Date && k.text[0] == '.')
            fraction = std::max(fraction, std::min<int>(3, static_cast<int>(k.text.size() - 1)));
        if (k.kind == Tok::AmPm) ampm = true;
    }
    double scale = std::pow(10.0, fraction);
    double units = std::round(v * 86400.0 * scale);  // in 10^-fraction seconds
    double days = std::floor(units / (86400.0 * scale));
    double rest = units - days * 86400.0 * scale;
    long long secondsOfDay = static_cast<long long>(std::floor(rest / scale));
    long long part = static_cast<long long>(rest - static_cast<double>(secondsOfDay) * scale);
    int year, month, day;
    if (!DateSerial::toDate(days, date1904, year, month, day)) return false;
    long long hour = secondsOfDay / 3600, minute = secondsOfDay / 60 % 60,
              second = secondsOfDay % 60;
    // Weekdays follow the serial (Sunday = 0), as workbooks count them: serial 1 of the 1900
    // system is a Sunday because of the false 29 February 1900.
    long long weekday = static_cast<long long>(days + (date1904 ? 5 : 6)) % 7;
    // m and mm are minutes after an hour or before a second.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tok::Date || t[i].text[0] != 'm' || t[i].text.size() > 2) continue;
        bool minutes = false;
        for (std::size_t j = i; j-- > 0;) {
            if (t[j].kind == Tok::Literal) continue;
            minutes = (t[j].kind == Tok::Date || t[j].kind == Tok::Elapsed) && t[j].text[0] == 'h';
            break;
        }
        for (std::size_t j = i + 1; !minutes && j < t.size(); ++j) {
            if (t[j].kind == Tok::Literal) continue;
            minutes = (t[j].kind == Tok::Date || t[j].kind == Tok::Elapsed) && t[j].text[0] == 's';
            break;
        }
        if (minutes) t[i].text = t[i].text.size() == 1 ? "n" : "nn";
    }
    double totalSeconds = days * 86400.0 + static_cast<double>(secondsOfDay);
    for (const Tok& k : t) {
        const std::string& c = k.text;
        switch (k.kind) {
            case Tok::Literal:
                out += c;
                break;
            case Tok::Elapsed: {
                double divisor = c[0] == 'h' ? 3600 : c[0] == 'm' ? 60 : 1;
                out += padded(static_cast<long long>(std::floor(totalSeconds / divisor)), c.size());
                break;
            }
            case Tok::AmPm: {
                bool pm = hour >= 12;
                if (c.size() == 5)
                    out += pm ? (c[0] == 'a' ? "pm" : "PM") : (c[0] == 'a' ? "am" : "AM");
                else
                    out += pm ? (c[0] == 'a' ? "p" : "P") : (c[0] == 'a' ? "a" : "A");
                break;
            }
            case Tok::Date:
                switch (c[0]) {
                    case 'y':
                        out += c.size() <= 2 ? padded(year % 100, 2) : padded(year, 4);
                        break;
                    case 'm':
                        if (c.size() <= 2)
                            out += padded(month, c.size());
                        else if (c.size() == 3)
                            out += std::string(kMonths[month - 1]).substr(0, 3);
                        else if (c.size() == 5)
                            out += kMonths[month - 1][0];
                        else
                            out += kMonths[month - 1];
                        break;
                    case 'n':
                        out += padded(minute, c.size());
                        break;
                    case 'd':
                        if (c.size() <= 2)
                            out += padded(day, c.size());
                        else if (c.size() == 3)
                            out += std::string(kDays[weekday]).substr(0, 3);
                        else
                            out += kDays[weekday];
                        break;
                    case 'h': {
                        long long h = ampm ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
                        out += padded(h, std::min<std::size_t>(c.size(), 2));
                        break;
                    }
                    case 's':
                        out += padded(second, std::min<std::size_t>(c.size(), 2));
                        break;
                    case '.': {
                        // Each fraction shows as many digits as it has zeros: a coarser one takes
                        // the leading digits, past the third they are zeros.
                        std::string digits = padded(part, static_cast<std::size_t>(fraction));
                        digits.resize(c.size() - 1, '0');
                        out += "." + digits;
                        break;
                    }
                }
                break;
            default:
                out += c;
                break;
        }
    }
    return true;
}

std::string groupThousands(const std::string& digits) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        if ((n - 1 - i) % 3 == 0 && i != n - 1) out += ',';
    }
    return out;
}

std::string formatNumber(double v, const std::vector<Tok>& t, bool negativeSign) {
    // Where the parts of the number lie.
    int integerDigits = 0, integerZeros = 0, fractionDigits = 0, exponentDigits = 0;
    bool point = false, grouping = false, exponent = false;
    int percents = 0, scaling = 0;
    std::size_t lastDigitIndex = 0;
    bool anyDigit = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Tok& k = t[i];
        if (k.kind == Tok::Digit) {
            if (exponent)
                ++exponentDigits;
            else if (point)
                ++fractionDigits;
            else {
                ++integerDigits;
                if (k.text[0] == '0') ++integerZeros;
            }
            lastDigitIndex = i;
            anyDigit = true;
        } else if (k.kind == Tok::Point && !exponent) {
            point = true;
        } else if (k.kind == Tok::Percent) {
            ++percents;
        } else if (k.kind == Tok::Exponent) {
            exponent = true;
        }
    }
    // A comma between digit placeholders groups thousands; commas right after the last integer
    // placeholder divide by 1000 each.
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tok::Comma) continue;
        bool digitBefore = false, digitAfter = false;
        for (std::size_t j = 0; j < i; ++j) digitBefore |= t[j].kind == Tok::Digit;
        for (std::size_t j = i + 1; j < t.size() && t[j].kind != Tok::Point; ++j)
            digitAfter |= t[j].kind == Tok::Digit;
        if (digitBefore && digitAfter)
            grouping = true;
        else if (digitBefore)
            ++scaling;
    }
    if (!anyDigit) {
        std::string out = negativeSign ? "-" : "";
        for (const Tok& k : t) out += k.kind == Tok::General ? Coerce::numberToText(v) : k.text;
        return out;
    }
    (void)lastDigitIndex;
    v *= std::pow(100.0, percents);
    v /= std::pow(1000.0, scaling);
    int exp10 = 0;
    if (exponent && v != 0) {
        int shift = std::max(1, integerDigits);
        exp10 = static_cast<int>(std::floor(std::log10(v))) - (shift - 1);
        v /= std::pow(10.0, exp10);
        // Rounding may carry into another digit.
        if (numtext::parse(numtext::fixed(v, fractionDigits)) >= std::pow(10.0, shift)) {
            v /= 10;
            ++exp10;
        }
    }
    double cleaned = numtext::parse(numtext::general(v, 15));
    if (cleaned >= 1e300) return "#";
    std::string fixed = numtext::fixed(cleaned, fractionDigits);
    std::size_t dot = fixed.find('.');
    std::string intPart = fixed.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? "" : fixed.substr(dot + 1);
    if (intPart == "0") intPart.clear();
    if (static_cast<int>(intPart.size()) < integerZeros)
        intPart.insert(0, static_cast<std::size_t>(integerZeros) - intPart.size(), '0');
    bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                   fracPart.find_first_not_of('0') == std::string::npos;
    std::string out = (negativeSign && !allZero) ? "-" : "";
    if (grouping) intPart = groupThousands(intPart);

    // Integer placeholders take digits from the right; the first one takes all that remain.
    std::vector<std::string> integerSlots(static_cast<std::size_t>(integerDigits));
    {
        std::string digits = intPart;
        std::vector<char> kinds;
        for (const Tok& k : t) {
            if (k.kind == Tok::Point || k.kind == Tok::Exponent) break;
            if (k.kind == Tok::Digit) kinds.push_back(k.text[0]);
        }
        if (grouping) {
            if (!integerSlots.empty()) integerSlots[0] = digits;
        } else {
            for (int i = integerDigits - 1; i >= 0; --i) {
                if (i == 0) {
                    integerSlots[0] = digits.empty() && kinds[0] == '?' ? " " : digits;
                } else if (!digits.empty()) {
                    integerSlots[static_cast<std::size_t>(i)] = digits.substr(digits.size() - 1);
                    digits.pop_back();
                } else {
                    integerSlots[static_cast<std::size_t>(i)] = kinds[i] == '?' ? " " : "";
                }
            }
        }
    }
    // Fraction placeholders: trailing zeros vanish under # and become spaces under ?.
    std::vector<std::string> fractionSlots;
    {
        std::vector<char> kinds;
        bool seenPoint = false;
        for (const Tok& k : t) {
            if (k.kind == Tok::Exponent) break;
            if (k.kind == Tok::Point)
                seenPoint = true;
            else if (seenPoint && k.kind == Tok::Digit)
                kinds.push_back(k.text[0]);
        }
        fractionSlots.resize(kinds.size());
        bool trailing = true;
        for (std::size_t i = kinds.size(); i-- > 0;) {
            char d = i < fracPart.size() ? fracPart[i] : '0';
            if (trailing && d == '0' && kinds[i] != '0')
                fractionSlots[i] = kinds[i] == '?' ? " " : "";
            else {
                trailing = false;
                fractionSlots[i] = std::string(1, d);
            }
        }
    }
    std::string expText = std::to_string(std::abs(exp10));
    if (static_cast<int>(expText.size()) < exponentDigits)
        expText.insert(0, static_cast<std::size_t>(exponentDigits) - expText.size(), '0');
    std::size_t intIndex = 0, fracIndex = 0;
    bool afterPoint = false, afterExponent = false, expWritten = false;
    for (const Tok& k : t) {
        switch (k.kind) {
            case Tok::Digit:
                if (afterExponent) {
                    if (!expWritten) out += expText;
                    expWritten = true;
                } else if (afterPoint) {
                    out += fractionSlots[fracIndex++];
                } else {
                    out += integerSlots[intIndex++];
                }
                break;
            case Tok::Point:
                if (!afterExponent) afterPoint = true;
                out += '.';
                break;
            case Tok::Comma:
                break;
            case Tok::Percent:
                out += '%';
                break;
            case Tok::Exponent:
                afterExponent = true;
                out += 'E';
                if (exp10 < 0)
                    out += '-';
                else if (k.text == "+")
                    out += '+';
                break;
            case Tok::General:
                out += Coerce::numberToText(cleaned);
                break;
            default:
                out += k.text;
                break;
        }
    }
    return out;
}

}  // namespace

Value TextFunctionFormat::format(const Value& v, std::string_view code, bool date1904) {
    std::vector<std::string_view> parts = sections(code);
    double d = 0;
    ErrorValue err;
    if (v.type == Value::Type::Error) return v;
    bool isText = v.type == Value::Type::Text && !Coerce::parseNumber(v.text, d);
    if (v.type == Value::Type::Boolean) return Value::ofText(v.boolean ? "TRUE" : "FALSE");
    if (isText) {
        std::string_view section;
        if (parts.size() >= 4)
            section = parts[3];
        else if (parts[0].find('@') != std::string_view::npos)
            section = parts[0];
        else
            return v;
        std::string out;
        for (const Tok& k : tokenize(section)) out += k.kind == Tok::TextAt ? v.text : k.text;
        return Value::ofText(out);
    }
    if (v.type != Value::Type::Text && !Coerce::toNumber(v, d, err)) return Value::ofError(err);
    std::string_view section = parts[0];
    bool negativeSign = d < 0;
    if (d < 0 && parts.size() >= 2 && !parts[1].empty()) {
        section = parts[1];
        negativeSign = false;
        d = -d;
    } else if (d == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    if (code.empty()) return Value::ofText("");
    std::vector<Tok> tokens = tokenize(section);
    std::string out;
    if (isDateSection(tokens)) {
        if (negativeSign || !formatDate(d, tokens, date1904, out))
            return Value::ofError(ErrorValue::Value);
        return Value::ofText(out);
    }
    if (negativeSign) d = -d;
    return Value::ofText(formatNumber(d, tokens, negativeSign));
}

}  // namespace vantrel::workbook::formula

#include "serial/workbook/formula/TextFunctionFormat.h"

#include <algorithm>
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
        General,
        Slash,
        Fill
    };
    Kind kind;
    std::string text;  // literal text, date code (lower case), exponent sign, AM/PM as written
};

// Stands before the character of a fill (*x) in a written section, until it is taken out.
constexpr char kFillMark = '\x01';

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
            const std::size_t n = charLength(s, i + 1);
            t.push_back({Tok::Fill, kFillMark + std::string(s.substr(i + 1, n))});
            i += 1 + n;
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
        } else if (c == '/') {
            t.push_back({Tok::Slash, "/"});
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
                // AM/PM is written in capitals however the code spells it; A/P as written.
                if (c.size() == 5)
                    out += pm ? "PM" : "AM";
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

std::string groupThousands(const std::string& digits, std::string_view group) {
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[i];
        if ((n - 1 - i) % 3 == 0 && i != n - 1) out += group;
    }
    return out;
}

// A non-negative value with the given number of decimals, rounded as spreadsheet programs
// round: its 15 significant digits, a tie away from zero (2.5 is 3, 1.005 is 1.01).
std::string fixedHalfUp(double v, int decimals) {
    if (!(v > 0) || !std::isfinite(v)) return numtext::fixed(0, decimals);
    const std::string sci = numtext::scientific(v, 14);  // d.dddddddddddddde[+-]x
    const std::size_t e = sci.find('e');
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    int exponent = numtext::exponentOf(sci);
    const int keep = exponent + 1 + decimals;  // digits at 10^-decimals and above
    if (keep < 0) return numtext::fixed(0, decimals);
    if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
                digits[static_cast<std::size_t>(i--)] = '0';
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++exponent;
            }
        }
    }
    // digits[0] stands at 10^exponent.
    std::string intPart, fracPart;
    for (int place = std::max(exponent, 0); place >= -decimals; --place) {
        const int at = exponent - place;
        const char d = at >= 0 && at < static_cast<int>(digits.size())
                           ? digits[static_cast<std::size_t>(at)]
                           : '0';
        (place >= 0 ? intPart : fracPart) += d;
    }
    return decimals > 0 ? intPart + "." + fracPart : intPart;
}

// A number in general form with the decimal separator given.
std::string generalText(double v, std::string_view decimal) {
    std::string text = Coerce::numberToText(v);
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, decimal);
    return text;
}

// Placeholders of a part of a fraction written out: '0' pads with zeros, '?' with spaces,
// '#' not at all; left pads the start (a numerator), else the end (a denominator).
std::string padPart(std::string digits, const std::vector<char>& kinds, bool left) {
    if (digits.size() >= kinds.size()) return digits;
    std::string pad;
    const std::size_t missing = kinds.size() - digits.size();
    for (std::size_t i = 0; i < missing; ++i) {
        const char k = left ? kinds[i] : kinds[digits.size() + i];
        if (k == '0') pad += left ? '0' : ' ';
        if (k == '?') pad += ' ';
    }
    return left ? pad + digits : digits + pad;
}

// A section with a "/" between digit placeholders: the number as a fraction (# ?/?, ?/8),
// with a whole part when placeholders stand before the numerator.
std::string formatFraction(double v, std::vector<Tok> t, std::size_t slash, bool negativeSign,
                           const FormatSymbols& symbols) {
    // A fixed denominator is written as digits after the "/": its zeros (?/100) are read as
    // placeholders, so they join the literal digits before them.
    if (slash + 1 < t.size() && t[slash + 1].kind == Tok::Literal && t[slash + 1].text[0] >= '1' &&
        t[slash + 1].text[0] <= '9') {
        auto allDigits = [](const std::string& s) {
            return s.find_first_not_of("0123456789") == std::string::npos;
        };
        while (slash + 2 < t.size() && allDigits(t[slash + 1].text) &&
               t[slash + 2].kind == Tok::Digit && t[slash + 2].text == "0") {
            t[slash + 1].text += '0';
            t.erase(t.begin() + static_cast<std::ptrdiff_t>(slash) + 2);
            if (slash + 2 < t.size() && t[slash + 2].kind == Tok::Literal) {
                t[slash + 1].text += t[slash + 2].text;
                t.erase(t.begin() + static_cast<std::ptrdiff_t>(slash) + 2);
            }
        }
    }
    std::size_t numStart = slash;
    while (numStart > 0 && t[numStart - 1].kind == Tok::Digit) --numStart;
    std::vector<char> numKinds, denKinds, wholeKinds;
    for (std::size_t i = numStart; i < slash; ++i) numKinds.push_back(t[i].text[0]);
    std::size_t denEnd = slash + 1;
    while (denEnd < t.size() && t[denEnd].kind == Tok::Digit)
        denKinds.push_back(t[denEnd++].text[0]);
    long long fixedDen = 0;
    std::string afterFixed;
    if (denKinds.empty() && denEnd < t.size() && t[denEnd].kind == Tok::Literal) {
        const std::string& lit = t[denEnd].text;
        std::size_t n = 0;
        while (n < lit.size() && n < 9 && lit[n] >= '0' && lit[n] <= '9') ++n;
        if (n > 0) fixedDen = std::atoll(lit.substr(0, n).c_str());
        afterFixed = lit.substr(n);
    }
    std::size_t wholeSlot = t.size();
    for (std::size_t i = 0; i < numStart; ++i)
        if (t[i].kind == Tok::Digit) {
            if (wholeSlot == t.size()) wholeSlot = i;
            wholeKinds.push_back(t[i].text[0]);
        }
    const bool hasWhole = wholeSlot != t.size();
    double whole = hasWhole ? std::floor(v) : 0;
    const double frac = v - whole;
    long long num = 0, den = 1;
    if (fixedDen > 0) {
        den = fixedDen;
        // Rounded on the value's 15 significant digits as the other numbers are: 1.005 is
        // 1 1/100.
        const double scaled = numtext::parse(fixedHalfUp(v * static_cast<double>(den), 0));
        num = std::llround(scaled - whole * static_cast<double>(den));
    } else {
        const int places = std::clamp(static_cast<int>(denKinds.size()), 1, 4);
        long long maxDen = 1;
        for (int i = 0; i < places; ++i) maxDen *= 10;
        double best = 2;
        for (long long d = 1; d < maxDen; ++d) {
            const long long n = std::llround(frac * static_cast<double>(d));
            const double err = std::fabs(frac - static_cast<double>(n) / static_cast<double>(d));
            if (err < best - 1e-12) {
                best = err;
                num = n;
                den = d;
            }
        }
    }
    if (hasWhole && num == den && num != 0) {
        whole += 1;
        num = 0;
    }
    const bool showWhole = !hasWhole ? false : (whole != 0 || num == 0);
    std::string out = negativeSign && (whole != 0 || num != 0) ? "-" : "";
    std::string wholeText;
    if (showWhole)
        wholeText = numtext::fixed(whole, 0);
    else if (hasWhole)
        wholeText = padPart("", wholeKinds, true);
    (void)symbols;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Tok& k = t[i];
        const bool inFraction = i >= numStart && i < (fixedDen > 0 ? denEnd + 1 : denEnd);
        if (num == 0 && hasWhole && k.kind != Tok::Fill &&
            (inFraction || (i > wholeSlot && i < numStart))) {
            // No fraction to show: spaces hold its place so that whole numbers line up.
            std::string shown = k.kind == Tok::Literal && fixedDen > 0 && i == denEnd
                                    ? t[i].text.substr(0, t[i].text.size() - afterFixed.size())
                                : k.kind == Tok::Digit ? " "
                                                       : k.text;
            out += std::string(Utf8::length(shown), ' ');
            if (fixedDen > 0 && i == denEnd) out += afterFixed;
            continue;
        }
        if (k.kind == Tok::Digit) {
            if (i == wholeSlot) out += wholeText;
            if (i == numStart) out += padPart(std::to_string(num), numKinds, true);
            if (i == slash + 1) out += padPart(std::to_string(den), denKinds, false);
        } else if (k.kind == Tok::Slash) {
            out += '/';
        } else if (k.kind == Tok::Literal) {
            if (fixedDen > 0 && i == denEnd)
                out += std::to_string(den) + afterFixed;
            else
                out += k.text;
        } else if (k.kind == Tok::Percent) {
            out += '%';
        } else if (k.kind != Tok::Comma && k.kind != Tok::Point) {
            out += k.text;
        }
    }
    return out;
}

std::string writeNumber(double v, const std::vector<Tok>& t, bool negativeSign,
                        const FormatSymbols& symbols) {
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
        for (const Tok& k : t)
            out += k.kind == Tok::General ? generalText(v, symbols.decimal) : k.text;
        return out;
    }
    (void)lastDigitIndex;
    v *= std::pow(100.0, percents);
    v /= std::pow(1000.0, scaling);
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == Tok::Slash && i > 0 && t[i - 1].kind == Tok::Digit && !exponent)
            return formatFraction(v, t, i, negativeSign, symbols);
    int exp10 = 0;
    if (exponent && v != 0) {
        int shift = std::max(1, integerDigits);
        exp10 = static_cast<int>(std::floor(std::log10(v))) - (shift - 1);
        // With optional digits before the point (##0.0E+0) the exponent is a multiple of
        // their count, as in engineering notation.
        if (integerDigits > 1 && integerZeros < integerDigits) {
            const int first = static_cast<int>(std::floor(std::log10(v)));
            exp10 = static_cast<int>(std::floor(static_cast<double>(first) / integerDigits)) *
                    integerDigits;
        }
        v /= std::pow(10.0, exp10);
        // Rounding may carry into another digit.
        const bool engineering = integerDigits > 1 && integerZeros < integerDigits;
        if (numtext::parse(fixedHalfUp(v, fractionDigits)) >= std::pow(10.0, shift)) {
            const int step = engineering ? integerDigits : 1;
            v /= std::pow(10.0, step);
            exp10 += step;
        }
    }
    double cleaned = numtext::parse(numtext::general(v, 15));
    if (cleaned >= 1e300) return "#";
    std::string fixed = fixedHalfUp(cleaned, fractionDigits);
    std::size_t dot = fixed.find('.');
    std::string intPart = fixed.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? "" : fixed.substr(dot + 1);
    if (intPart == "0") intPart.clear();
    if (static_cast<int>(intPart.size()) < integerZeros)
        intPart.insert(0, static_cast<std::size_t>(integerZeros) - intPart.size(), '0');
    bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                   fracPart.find_first_not_of('0') == std::string::npos;
    std::string out = (negativeSign && !allZero) ? "-" : "";
    if (grouping) intPart = groupThousands(intPart, symbols.group);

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
                out += symbols.decimal;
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
                out += generalText(cleaned, symbols.decimal);
                break;
            default:
                out += k.text;
                break;
        }
    }
    return out;
}

// A condition of a section ([>=100], [<0], [=1]).
struct Condition {
    std::string op;
    double value = 0;
};

bool sectionCondition(std::string_view section, Condition& c) {
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '"') {
            const std::size_t end = section.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (section[i] == '\\') {
            ++i;
        } else if (section[i] == '[') {
            const std::size_t end = section.find(']', i);
            if (end == std::string_view::npos) return false;
            std::string_view inside = section.substr(i + 1, end - i - 1);
            std::size_t n = 0;
            while (n < inside.size() && n < 2 &&
                   (inside[n] == '<' || inside[n] == '>' || inside[n] == '='))
                ++n;
            if (n > 0) {
                c.op = std::string(inside.substr(0, n));
                double d = 0;
                if (!Coerce::parseNumber(std::string(inside.substr(n)), d)) return false;
                c.value = d;
                return true;
            }
            i = end;
        }
    }
    return false;
}

bool matches(const Condition& c, double v) {
    if (c.op == "<") return v < c.value;
    if (c.op == "<=" || c.op == "=<") return v <= c.value;
    if (c.op == ">") return v > c.value;
    if (c.op == ">=" || c.op == "=>") return v >= c.value;
    if (c.op == "<>") return v != c.value;
    return v == c.value;
}

// The colour a section names: [Red] and the other seven names, or [ColorN] of the standard
// palette; 0 for none.
std::uint32_t sectionColor(std::string_view section) {
    static const std::pair<const char*, std::uint32_t> names[] = {
        {"black", 0xFF000000}, {"blue", 0xFF0000FF},    {"cyan", 0xFF00FFFF},
        {"green", 0xFF00FF00}, {"magenta", 0xFFFF00FF}, {"red", 0xFFFF0000},
        {"white", 0xFFFFFFFF}, {"yellow", 0xFFFFFF00}};
    // The first 56 colours of the standard palette, which [Color1]..[Color56] name.
    static const std::uint32_t palette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '"') {
            const std::size_t end = section.find('"', i + 1);
            if (end == std::string_view::npos) return 0;
            i = end;
        } else if (section[i] == '\\') {
            ++i;
        } else if (section[i] == '[') {
            const std::size_t end = section.find(']', i);
            if (end == std::string_view::npos) return 0;
            std::string low;
            for (char x : section.substr(i + 1, end - i - 1)) low += lowerAscii(x);
            for (const auto& [name, argb] : names)
                if (low == name) return argb;
            if (low.size() > 5 && low.compare(0, 5, "color") == 0) {
                const int n = std::atoi(low.c_str() + 5);
                if (n >= 1 && n <= 56) return 0xFF000000u | palette[n - 1];
            }
            i = end;
        }
    }
    return 0;
}

// The section that writes v, and whether it writes v's minus sign; false when no section
// does (conditions that leave v out).
bool chooseSection(const std::vector<std::string_view>& parts, double v, std::string_view& section,
                   bool& negativeSign) {
    Condition c0, c1;
    const bool has0 = sectionCondition(parts[0], c0);
    const bool has1 = parts.size() >= 2 && sectionCondition(parts[1], c1);
    if (has0 || has1) {
        // A section whose condition takes only negative numbers writes its own sign.
        auto ownSign = [](const Condition& c) {
            return (c.op == "<" && c.value <= 0) || ((c.op == "<=" || c.op == "=<") && c.value < 0);
        };
        if (has0 && matches(c0, v)) {
            section = parts[0];
            negativeSign = v < 0 && !ownSign(c0);
        } else if (has1 && matches(c1, v)) {
            section = parts[1];
            negativeSign = v < 0 && !ownSign(c1);
        } else if (parts.size() >= 2 && !has1) {
            section = parts[1];
            negativeSign = v < 0;
        } else if (parts.size() >= 3) {
            section = parts[2];
            negativeSign = v < 0;
        } else {
            return false;
        }
        return true;
    }
    section = parts[0];
    negativeSign = v < 0;
    // An empty section writes nothing: "0;" hides negative numbers, "0;0;" zeros.
    if (v < 0 && parts.size() >= 2) {
        section = parts[1];
        negativeSign = false;
    } else if (v == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    return true;
}

// Takes the fills out of the written text: the first one's place and character are kept.
void takeFill(FormattedValue& out) {
    std::size_t at = out.text.find(kFillMark);
    if (at == std::string::npos) return;
    const std::size_t n = at + 1 < out.text.size() ? charLength(out.text, at + 1) : 0;
    out.fillAt = at;
    out.fill = out.text.substr(at + 1, n);
    out.text.erase(at, 1 + n);
    while ((at = out.text.find(kFillMark, at)) != std::string::npos)
        out.text.erase(at, at + 1 < out.text.size() ? 1 + charLength(out.text, at + 1) : 1);
}

}  // namespace

FormattedValue TextFunctionFormat::formatNumber(double d, std::string_view code, bool date1904,
                                                const FormatSymbols& symbols) {
    FormattedValue out;
    if (code.empty()) return out;
    const std::vector<std::string_view> parts = sections(code);
    std::string_view section;
    bool negativeSign = false;
    if (!std::isfinite(d) || !chooseSection(parts, d, section, negativeSign)) {
        out.valid = false;
        return out;
    }
    out.color = sectionColor(section);
    std::vector<Tok> tokens = tokenize(section);
    // "General", or a text format (@) that a number passes through in general form.
    out.general =
        tokens.size() == 1 && (tokens[0].kind == Tok::General || tokens[0].kind == Tok::TextAt);
    if (isDateSection(tokens)) {
        if (d < 0 && negativeSign) {
            out.valid = false;
            return out;
        }
        out.valid = formatDate(std::fabs(d), tokens, date1904, out.text);
        if (!out.valid) out.text.clear();
        takeFill(out);
        return out;
    }
    out.text = writeNumber(std::fabs(d), tokens, negativeSign, symbols);
    takeFill(out);
    return out;
}

FormattedValue TextFunctionFormat::formatText(std::string_view text, std::string_view code) {
    FormattedValue out;
    const std::vector<std::string_view> parts = sections(code);
    std::string_view section;
    if (parts.size() >= 4)
        section = parts[3];
    else if (parts[0].find('@') != std::string_view::npos)
        section = parts[0];
    else {
        out.text = std::string(text);
        return out;
    }
    out.color = sectionColor(section);
    for (const Tok& k : tokenize(section)) {
        if (k.kind == Tok::TextAt)
            out.text += text;
        else if (k.kind != Tok::General)
            out.text += k.text;
    }
    takeFill(out);
    return out;
}

Value TextFunctionFormat::format(const Value& v, std::string_view code, bool date1904) {
    double d = 0;
    ErrorValue err;
    if (v.type == Value::Type::Error) return v;
    bool isText = v.type == Value::Type::Text && !Coerce::parseNumber(v.text, d);
    if (v.type == Value::Type::Boolean) return Value::ofText(v.boolean ? "TRUE" : "FALSE");
    if (isText) return Value::ofText(formatText(v.text, code).text);
    if (v.type != Value::Type::Text && !Coerce::toNumber(v, d, err)) return Value::ofError(err);
    if (code.empty()) return Value::ofText("");
    FormattedValue f = formatNumber(d, code, date1904, FormatSymbols());
    if (!f.valid) return Value::ofError(ErrorValue::Value);
    return Value::ofText(f.text);
}

}  // namespace vantrel::workbook::formula

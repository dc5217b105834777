/*
 * Converts between spreadsheet serial day numbers, DateTime fields and text laid out by the
 * regional settings' patterns. Serial values become milliseconds, then a civil date and clock
 * fields. appendPattern writes a DateTime by the runs of d, M, y, H, h, m, s and A/a in a pattern,
 * and forEachRun walks a pattern the same way to translate it into a workbook number format or a
 * Qt format. readDateTime reads typed text by trying an ISO date, then three-number and two-number
 * dates, each with an optional time, and then a time alone. Apart from skipSpaces, the reading
 * helpers move the index j only when they succeed.
 */
#include "common/RegionalFormat.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/platform/LocalTime.h"

namespace vantrel::regional {
namespace {

// Milliseconds in a day: 24 * 60 * 60 * 1000.
constexpr long long kMsPerDay = 86400000;

// ms must lie in [0, kMsPerDay). For example, 52245123 ms gives 14:30:45.123 (52245123 / 3600000 =
// 14, / 60000 % 60 = 30, / 1000 % 60 = 45, % 1000 = 123).
DateTime fromMilliseconds(long long days, long long ms, bool date1904) {
    const CivilDate c = civilFromDays(serialEpoch(date1904) + days);
    DateTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millisecond = static_cast<int>(ms % 1000);
    return t;
}

// v in decimal digits, with leading zeros up to width.
void appendInt(std::string& out, long long v, int width) {
    // Digits are written from the end of the buffer backwards, so no reversal is needed.
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    const bool negative = v < 0;
    // Negating in unsigned arithmetic keeps the most negative long long from overflowing.
    unsigned long long u =
        negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // A do-while writes at least one digit, so 0 gives "0". Width counts digits only, and the sign
    // goes before the zeros: -5 with width 2 gives "-05".
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (end - p < width) *--p = '0';
    if (negative) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

// ---- reading ----

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void skipSpaces(std::string_view s, std::size_t& j) {
    while (j < s.size() && s[j] == ' ') ++j;
}

// One to four digits at s[j].
bool readNumber(std::string_view s, std::size_t& j, int& value, int& digits) {
    // At most four digits are taken, so "12345" reads 1234 and leaves j at the 5, which later
    // checks then reject.
    int n = 0, v = 0;
    while (j + n < s.size() && n < 4 && isDigit(s[j + n])) v = v * 10 + (s[j + n++] - '0');
    if (n == 0) return false;
    j += static_cast<std::size_t>(n);
    value = v;
    digits = n;
    return true;
}

// The separators a text may hold between fields: the given ones and the runs of a pattern that
// are neither letters nor spaces (the "." of "dd.MM.yyyy", the "г." after "d.MM.yy").
std::vector<std::string> separators(std::string_view pattern,
                                    std::initializer_list<std::string_view> always) {
    // The given separators come first. Bytes outside ASCII count as non-letters, so they join a
    // separator run. For "dd.MM.yyyy" the list is ".", "/", "-", ".", "."; the duplicates are
    // harmless.
    std::vector<std::string> out(always.begin(), always.end());
    for (std::size_t i = 0; i < pattern.size();) {
        std::size_t n = 0;
        while (i + n < pattern.size() && pattern[i + n] != ' ' && !isAsciiLetter(pattern[i + n]))
            ++n;
        if (n == 0) {
            ++i;
            continue;
        }
        out.emplace_back(pattern.substr(i, n));
        i += n;
    }
    return out;
}

// The first separator in list order wins, not the longest.
bool matchSeparator(std::string_view s, std::size_t& j, const std::vector<std::string>& seps) {
    for (const std::string& sep : seps)
        if (s.substr(j).starts_with(sep)) {
            j += sep.size();
            return true;
        }
    return false;
}

bool matchWordNoCase(std::string_view s, std::size_t& j, std::string_view word) {
    // An empty word never matches, so an empty amText or pmText is simply never found.
    if (word.empty() || s.size() - j < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(s[j + i]) != lowerAscii(word[i])) return false;
    j += word.size();
    return true;
}

// The AM or PM word at s[j] (the longest that matches): 0 for AM, 12 for PM, -1 for neither.
int readMeridiem(std::string_view s, std::size_t& j, const RegionalSettings& rs) {
    // Both the settings' words and the English ones are tried. A match must be strictly longer to
    // replace an earlier one, so a tie keeps the earlier entry.
    const std::pair<std::string_view, int> words[] = {
        {rs.amText, 0}, {"AM", 0}, {rs.pmText, 12}, {"PM", 12}};
    int found = -1;
    std::size_t end = j;
    for (const auto& [word, shift] : words) {
        std::size_t k = j;
        if (matchWordNoCase(s, k, word) && k > end) end = k, found = shift;
    }
    j = end;
    return found;
}

// yyyy-MM-dd at s[j] (month and day of one or two digits).
bool readIsoDate(std::string_view s, std::size_t& j, DateTime& t) {
    // Work goes on a copy, so j stays put on failure. The year needs exactly four digits, and
    // month and day may have one or two, so "2024-3-5" is read.
    std::size_t k = j;
    int y, m, d, n;
    if (!readNumber(s, k, y, n) || n != 4 || k >= s.size() || s[k++] != '-' ||
        !readNumber(s, k, m, n) || n > 2 || k >= s.size() || s[k++] != '-' ||
        !readNumber(s, k, d, n) || n > 2 || !validDate(y, m, d))
        return false;
    t.year = y, t.month = m, t.day = d;
    j = k;
    return true;
}

// A date of up to `most` numbers (2: the year left out) at s[j].
bool readDate(std::string_view s, std::size_t& j, const RegionalSettings& rs, long long defaultYear,
              int most, DateTime& t) {
    // The field order is the first appearance of d, M and y in the pattern: "dd.MM.yyyy" gives
    // "dMy" and "yyyy-MM-dd" gives "yMd". A pattern lacking one of them falls back to "dMy".
    const std::string& pattern = rs.shortDateFormat;
    std::string order;
    for (char c : pattern)
        if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
    if (order.size() != 3) order = "dMy";
    const std::vector<std::string> seps = separators(pattern, {".", "/", "-"});

    int parts[3], digits[3], n = 0;
    std::size_t k = j;
    // With most 3, "15.03. 14:30" reads 15, 3 and 14, then stops at the colon, which is not a date
    // separator. That yields 15.03.2014, and the caller then rejects the ":30" left over.
    while (n < most && readNumber(s, k, parts[n], digits[n])) {
        ++n;
        std::size_t q = k;
        skipSpaces(s, q);
        if (!matchSeparator(s, q, seps)) break;
        k = q;  // a separator, maybe the last one
        skipSpaces(s, q);
        if (q >= s.size() || !isDigit(s[q])) break;
        // At the last allowed number k stays before the spaces, so the space after "15.03." is
        // left for the caller's date/time split.
        if (n < most) k = q;
    }
    // A date of two numbers is allowed only when a default year above zero is given.
    if (n < 2 || (n == 2 && defaultYear <= 0)) return false;
    long long year = defaultYear;
    int month = 0, day = 0;
    // p walks the numbers in the order typed. When the year is left out, its field is skipped, so
    // the two numbers fill d and M.
    for (int i = 0, p = 0; i < 3; ++i) {
        const char field = order[static_cast<std::size_t>(i)];
        if (field == 'y' && n == 2) continue;
        const int v = parts[p], width = digits[p];
        ++p;
        if (field == 'd')
            day = v;
        else if (field == 'M')
            month = v;
        else
            year = width <= 2 ? v + (v < 30 ? 2000 : 1900) : v;
    }
    if (!validDate(year, month, day)) return false;
    t.year = year, t.month = month, t.day = day;
    j = k;
    return true;
}

bool readTime(std::string_view s, std::size_t& j, const RegionalSettings& rs, DateTime& t) {
    // The time separators are ":" plus the non-letter runs of the long time pattern.
    const std::vector<std::string> seps = separators(rs.longTimeFormat, {":"});
    std::size_t k = j;
    skipSpaces(s, k);
    // The AM/PM word may come before the numbers ("PM 2:30") or after them (looked for below).
    int meridiem = readMeridiem(s, k, rs);
    skipSpaces(s, k);
    int fields[3] = {0, 0, 0}, digits, n = 0;
    while (n < 3 && readNumber(s, k, fields[n], digits)) {
        ++n;
        std::size_t q = k;
        skipSpaces(s, q);
        // After the third number no separator is taken, so anything after the seconds is left for
        // the caller's end check.
        if (n == 3 || !matchSeparator(s, q, seps)) break;
        skipSpaces(s, q);
        // A separator not followed by a digit stays unread: in "14:30:" k remains before the last
        // colon.
        if (q >= s.size() || !isDigit(s[q])) break;
        k = q;
    }
    // Seconds are optional and stay 0. Only minutes and seconds are bounded here.
    if (n < 2 || fields[1] > 59 || fields[2] > 59) return false;
    if (meridiem < 0) {
        std::size_t q = k;
        skipSpaces(s, q);
        meridiem = readMeridiem(s, q, rs);
        if (meridiem >= 0) k = q;
    }
    int hour = fields[0];
    if (meridiem >= 0) {
        if (hour < 1 || hour > 12) return false;
        // 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        hour = hour % 12 + meridiem;
    }
    t.hour = hour, t.minute = fields[1], t.second = fields[2], t.millisecond = 0;
    j = k;
    return true;
}

// Whether nothing but spaces follows s[j].
bool atEnd(std::string_view s, std::size_t j) {
    skipSpaces(s, j);
    return j == s.size();
}

}  // namespace

bool dateTimeFromSerial(double serial, bool date1904, DateTime& out) {
    // The negated comparison also rejects NaN. At the upper bound, the fraction 0.99999 gives
    // 86399136 ms, which is still inside the last day.
    if (!(serial >= 0 && serial <= 2958465.99999)) return false;
    // The value is rounded to nine decimals before it is scaled to whole milliseconds. For
    // example, 45000.75 gives day 45000 at 18:00.
    const double rounded = std::round(serial * 1e9) / 1e9;
    const long long ms = std::llround(rounded * static_cast<double>(kMsPerDay));
    out = fromMilliseconds(ms / kMsPerDay, ms % kMsPerDay, date1904);
    return true;
}

DateTime timeOfDay(double value) {
    // The sign is dropped, and only the fraction of the day is kept.
    const double a = std::fabs(value);
    long long ms = 0;
    if (std::isfinite(a)) {
        ms = std::llround((a - std::floor(a)) * static_cast<double>(kMsPerDay));
        // A fraction just under 1 can round to a whole day, which wraps to midnight. Infinity and
        // NaN give 00:00.
        if (ms >= kMsPerDay) ms -= kMsPerDay;
    }
    return fromMilliseconds(0, ms, false);
}

void appendPattern(std::string& out, std::string_view f, const DateTime& t,
                   const RegionalSettings& rs) {
    // Any A or a anywhere in the pattern makes every h a 12-hour field, while "h" alone stays
    // 24-hour.
    const bool twelveHour = f.find_first_of("Aa") != std::string_view::npos;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        std::size_t run = 1;
        while (i + run < f.size() && f[i + run] == c) ++run;
        // A single letter writes the value unpadded, and two or more pad it to two digits. For y,
        // three or more write the full year zero-padded to four digits, and fewer write the last
        // two digits, kept non-negative for negative years.
        const int width = run >= 2 ? 2 : 0;
        switch (c) {
            case 'd':
                appendInt(out, t.day, width);
                break;
            case 'M':
                appendInt(out, t.month, width);
                break;
            case 'y':
                if (run >= 3)
                    appendInt(out, t.year, 4);
                else
                    appendInt(out, ((t.year % 100) + 100) % 100, 2);
                break;
            case 'H':
                appendInt(out, t.hour, width);
                break;
            case 'h':
                appendInt(out, twelveHour ? (t.hour % 12 == 0 ? 12 : t.hour % 12) : t.hour, width);
                break;
            case 'm':
                appendInt(out, t.minute, width);
                break;
            case 's':
                appendInt(out, t.second, width);
                break;
            case 'A':
            case 'a': {
                const std::string& word = t.hour < 12 ? rs.amText : rs.pmText;
                if (c == 'A')
                    out += word;
                else
                    for (char w : word) out += lowerAscii(w);
                // A letter P or p right after A/a is taken with it, so "AP" and "ap" write the
                // word once.
                run = i + 1 < f.size() && (f[i + 1] == 'P' || f[i + 1] == 'p') ? 2 : 1;
                break;
            }
            default:
                // Every other character is copied as it stands. No quoting is recognised, so a
                // literal d or M in the pattern becomes a field.
                out.append(f.substr(i, run));
                break;
        }
        i += run;
    }
}

std::string formatPattern(std::string_view pattern, const DateTime& t, const RegionalSettings& rs) {
    std::string out;
    appendPattern(out, pattern, t, rs);
    return out;
}

void appendDateTime(std::string& out, const DateTime& t, const RegionalSettings& rs) {
    appendPattern(out, rs.shortDateFormat, t, rs);
    // Midnight with no milliseconds prints the date alone.
    if (t.hour != 0 || t.minute != 0 || t.second != 0 || t.millisecond != 0) {
        out += ' ';
        appendPattern(out, rs.longTimeFormat, t, rs);
    }
}

namespace {

// Calls run(letter, count) for each run of one pattern letter and literal(text) for the text
// between them, as appendPattern reads the pattern; an A or a followed by P or p is one run of
// two.
template <class Run, class Literal>
void forEachRun(std::string_view f, Run run, Literal literal) {
    // text marks where the pending literal began. Characters that are not fields extend it until
    // the next field run or the end of the pattern.
    std::size_t i = 0, text = 0;
    auto flushText = [&] {
        if (i > text) literal(f.substr(text, i - text));
    };
    while (i < f.size()) {
        const char c = f[i];
        std::size_t n = 1;
        while (i + n < f.size() && f[i + n] == c) ++n;
        switch (c) {
            case 'd':
            case 'M':
            case 'y':
            case 'H':
            case 'h':
            case 'm':
            case 's':
                flushText();
                run(c, n);
                text = i + n;
                break;
            case 'A':
            case 'a':
                flushText();
                // The run is reset to the A/a and an optional following P/p, as appendPattern
                // does, so both walks split a pattern alike.
                n = i + 1 < f.size() && (f[i + 1] == 'P' || f[i + 1] == 'p') ? 2 : 1;
                run(c, n);
                text = i + n;
                break;
            default:
                break;
        }
        i += n;
    }
    flushText();
}

}  // namespace

// For example, "dd.MM.yyyy HH:mm" becomes "dd.mm.yyyy hh:mm", and "h:mm A" becomes "h:mm AM/PM".
std::string workbookFormat(std::string_view pattern) {
    std::string out;
    forEachRun(
        pattern,
        [&](char c, std::size_t n) {
            switch (c) {
                case 'y':
                    out += n >= 3 ? "yyyy" : "yy";
                    break;
                case 'M':
                    out += n >= 2 ? "mm" : "m";
                    break;
                case 'A':
                    out += "AM/PM";
                    break;
                case 'a':
                    out += "am/pm";
                    break;
                case 'H':
                    out += n >= 2 ? "hh" : "h";
                    break;
                default:  // d h m s
                    out.append(n >= 2 ? 2 : 1, c);
                    break;
            }
        },
        [&](std::string_view text) {
            // Separators stand as they are; other text goes between quotes (whole, so that a
            // character of several bytes stays whole), a quote escaped.
            std::string quoted;
            auto flush = [&] {
                // A run of other bytes is quoted whole: "г." becomes the quoted bytes of г
                // followed by a bare ".".
                if (!quoted.empty()) out += '"' + quoted + '"';
                quoted.clear();
            };
            for (char c : text) {
                if (c == '.' || c == '-' || c == '/' || c == ':' || c == ' ' || c == ',') {
                    flush();
                    out += c;
                } else if (c == '"') {
                    flush();
                    // A double quote in the pattern is written escaped with a backslash.
                    out += "\\\"";
                } else {
                    quoted += c;
                }
            }
            flush();
        });
    return out;
}

std::string qtFormat(std::string_view pattern) {
    std::string out;
    forEachRun(
        pattern,
        [&](char c, std::size_t n) {
            // Both date and time letters keep at most two of a kind, except the year, which
            // becomes yy or yyyy.
            if (c == 'A' || c == 'a')
                out += c == 'A' ? "AP" : "ap";
            else if (c == 'y')
                out += n >= 3 ? "yyyy" : "yy";
            else
                out.append(n >= 2 ? 2 : 1, c);
        },
        [&](std::string_view text) {
            // Qt reads letters as fields: a run of them goes between quotes. A quote is written
            // twice, which Qt reads as one inside quotes and out.
            bool quoted = false;
            for (char c : text) {
                const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                // A quote opens when a letter follows other text and closes when other text
                // follows letters. A single quote never closes a run; it is doubled instead. For
                // example, " de " becomes " 'de' ".
                if (letter != quoted && (letter || c != '\'')) {
                    out += '\'';
                    quoted = letter;
                }
                if (c == '\'') out += '\'';
                out += c;
            }
            if (quoted) out += '\'';
        });
    return out;
}

bool readDateTime(std::string_view text, const RegionalSettings& rs, long long defaultYear,
                  ReadDateTime& out) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // A date, the ISO form first, then a time after it; a date without year is tried last
    // ("15.03. 14:30").
    for (const int form : {0, 3, 2}) {
        const bool iso = form == 0;
        ReadDateTime r;
        std::size_t j = 0;
        if (!(iso ? readIsoDate(s, j, r.value) : readDate(s, j, rs, defaultYear, form, r.value)))
            continue;
        r.hasDate = true;
        // A date is followed by nothing, by spaces, or by a space (or, after an ISO date, a T) and
        // then a time.
        if (j < s.size() && (s[j] == ' ' || (iso && s[j] == 'T'))) {
            std::size_t k = j + 1;
            if (!atEnd(s, k)) {
                // A bad time rejects only this date form, and the loop goes on to the next one.
                if (!readTime(s, k, rs, r.value) || !atEnd(s, k)) continue;
                r.hasTime = true;
                // Moving j to the end makes the check below pass.
                j = s.size();
            }
        }
        if (!atEnd(s, j)) continue;
        out = r;
        return true;
    }
    // A time alone.
    ReadDateTime r;
    std::size_t j = 0;
    // Only a text that no date form accepted reaches here, such as "14:30", where readDate stops
    // after one number.
    if (!readTime(s, j, rs, r.value) || !atEnd(s, j)) return false;
    r.hasTime = true;
    out = r;
    return true;
}

// tm_year counts years since 1900.
long long currentYear() { return platform::localTime(std::time(nullptr)).tm_year + 1900LL; }

}  // namespace vantrel::regional

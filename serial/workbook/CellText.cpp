#include "serial/workbook/CellText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/NumberText.h"

namespace vantrel::workbook {
namespace {

constexpr long long kMsPerDay = 86400000;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

void appendInt(std::string& out, long long v, int width) {
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    bool negative = v < 0;
    unsigned long long u =
        negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (end - p < width) *--p = '0';
    if (negative) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace

void CellText::appendNumber(std::string& out, double value, std::string_view sep) {
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    // Whole numbers of up to 15 digits are their own digits.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        appendInt(out, static_cast<long long>(value), 0);
        return;
    }
    // Fifteen significant digits, a tie rounded away from zero as the spreadsheet programs
    // round (2193502038760465 is 2.19350203876047E15). printf rounds a tie to even, so the
    // digits come from an expansion long enough to show the value's own digits past the
    // fifteenth (a tie has sixteen significant digits, so it shows as 5 and zeros).
    const std::string text = numtext::scientific(std::fabs(value), 40);  // d.ddd...de[+-]x
    char digits[16];
    int n = 0;
    digits[n++] = text[0];
    const char* p = text.c_str() + 2;
    while (n < 15) digits[n++] = *p++;
    const bool up = *p >= '5';
    int exponent = numtext::exponentOf(text);
    if (up) {
        int i = n - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {  // 9.99...95 becomes 1 with the next exponent
            digits[0] = '1';
            ++exponent;
        }
    }
    while (n > 1 && digits[n - 1] == '0') --n;

    if (value < 0) out += '-';
    if (exponent >= -4 && exponent <= 14) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) out += i < n ? digits[i] : '0';
            if (n > exponent + 1) {
                out += sep;
                out.append(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
            }
        } else {
            out += '0';
            out += sep;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, static_cast<std::size_t>(n));
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += sep;
        out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out += 'E';
    appendInt(out, exponent, 0);
}

bool CellText::appendDateTime(std::string& out, double value, bool date1904,
                              const RegionalSettings& rs) {
    if (!(value >= 0 && value <= 2958465.99999)) return false;
    double rounded = std::round(value * 1e9) / 1e9;
    long long ms = std::llround(rounded * static_cast<double>(kMsPerDay));
    long long days = ms / kMsPerDay;
    long long time = ms % kMsPerDay;
    long long base = date1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
    long long y;
    int m, d;
    civilFromDays(base + days, y, m, d);
    int hour = static_cast<int>(time / 3600000), minute = static_cast<int>(time / 60000 % 60),
        second = static_cast<int>(time / 1000 % 60);
    appendPattern(out, rs.shortDateFormat, y, m, d, hour, minute, second, rs);
    if (time != 0) {
        out += ' ';
        appendPattern(out, rs.longTimeFormat, y, m, d, hour, minute, second, rs);
    }
    return true;
}

void CellText::appendTimeOfDay(std::string& out, double value, const RegionalSettings& rs) {
    double a = std::fabs(value);
    long long ms = 0;
    if (std::isfinite(a)) {
        ms = std::llround((a - std::floor(a)) * static_cast<double>(kMsPerDay));
        if (ms >= kMsPerDay) ms -= kMsPerDay;
    }
    appendPattern(out, rs.longTimeFormat, 1899, 12, 30, static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), rs);
}

void CellText::appendPattern(std::string& out, std::string_view f, long long year, int month,
                             int day, int hour, int minute, int second,
                             const RegionalSettings& rs) {
    bool twelveHour = false;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i] == 'A' || f[i] == 'a') twelveHour = true;
    std::size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        std::size_t run = 1;
        while (i + run < f.size() && f[i + run] == c) ++run;
        switch (c) {
            case 'd':
                appendInt(out, day, run >= 2 ? 2 : 0);
                break;
            case 'M':
                appendInt(out, month, run >= 2 ? 2 : 0);
                break;
            case 'y':
                if (run >= 3)
                    appendInt(out, year, 4);
                else
                    appendInt(out, ((year % 100) + 100) % 100, 2);
                break;
            case 'H':
                appendInt(out, hour, run >= 2 ? 2 : 0);
                break;
            case 'h': {
                int h = hour;
                if (twelveHour) h = hour % 12 == 0 ? 12 : hour % 12;
                appendInt(out, h, run >= 2 ? 2 : 0);
                break;
            }
            case 'm':
                appendInt(out, minute, run >= 2 ? 2 : 0);
                break;
            case 's':
                appendInt(out, second, run >= 2 ? 2 : 0);
                break;
            case 'A':
            case 'a': {
                const std::string& word = hour < 12 ? rs.amText : rs.pmText;
                if (c == 'A') {
                    out += word;
                } else {
                    for (char w : word)
                        out += (w >= 'A' && w <= 'Z') ? static_cast<char>(w - 'A' + 'a') : w;
                }
                run = 1;
                if (i + 1 < f.size() && (f[i + 1] == 'P' || f[i + 1] == 'p')) run = 2;
                break;
            }
            default:
                out.append(f.substr(i, run));
                break;
        }
        i += run;
    }
}

}  // namespace vantrel::workbook

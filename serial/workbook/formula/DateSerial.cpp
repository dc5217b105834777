#include "serial/workbook/formula/DateSerial.h"

#include <cmath>
#include <string>

namespace vantrel::workbook::formula {
namespace {
constexpr double kMaxSerial1900 = 2958465;  // 9999-12-31
constexpr double kMaxSerial1904 = 2957003;

long long base1900() { return DateSerial::daysFromCivil(1899, 12, 30); }
long long base1904() { return DateSerial::daysFromCivil(1904, 1, 1); }

// Serial of the first day of a month, counting the false 29 February 1900.
long long firstOfMonth(long long y, int m, bool date1904) {
    long long days = DateSerial::daysFromCivil(y, m, 1);
    if (date1904) return days - base1904();
    long long s = days - base1900();
    return s < 61 ? s - 1 : s;
}
}  // namespace

namespace {
// "12:30", "12:30:15": a fraction of a day.
bool parseTime(std::string_view s, double& out) {
    int parts[3] = {0, 0, 0};
    int n = 0;
    std::size_t i = 0;
    while (n < 3) {
        std::size_t start = i;
        int v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 4)
            v = v * 10 + (s[i++] - '0');
        if (i == start) return false;
        parts[n++] = v;
        if (i == s.size()) break;
        if (s[i] != ':') return false;
        ++i;
    }
    if (i != s.size() || n < 2 || parts[1] > 59 || parts[2] > 59) return false;
    out = (parts[0] * 3600.0 + parts[1] * 60.0 + parts[2]) / 86400.0;
    return true;
}

// "2024-03-15", optionally followed by a time: a serial day number.
bool parseDate(std::string_view s, bool date1904, double& out) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    int y = std::stoi(std::string(s.substr(0, 4))), m = std::stoi(std::string(s.substr(5, 2))),
        d = std::stoi(std::string(s.substr(8, 2)));
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    long long civil = DateSerial::daysFromCivil(y, m, d);
    long long y2;
    int m2, d2;
    DateSerial::civilFromDays(civil, y2, m2, d2);
    if (m2 != m || d2 != d) return false;
    double serial;
    if (!DateSerial::fromDate(y, m, d, date1904, serial)) return false;
    double time = 0;
    if (s.size() > 10) {
        if (s[10] != ' ' && s[10] != 'T') return false;
        if (!parseTime(s.substr(11), time)) return false;
    }
    out = serial + time;
    return true;
}

}  // namespace

bool DateSerial::parse(std::string_view text, bool date1904, double& serial) {
    return parseTime(text, serial) || parseDate(text, date1904, serial);
}

namespace {
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// "14:30", "14:30:15", "2:30 PM", "2:30:15 am": a fraction of a day.
bool parseClock(std::string_view s, double& out) {
    s = trimmed(s);
    int shift = -1;  // 0 for AM, 12 for PM
    if (s.size() > 2) {
        std::string_view tail = s.substr(s.size() - 2);
        char a = static_cast<char>(tail[0] | 0x20), m = static_cast<char>(tail[1] | 0x20);
        if ((a == 'a' || a == 'p') && m == 'm') {
            shift = a == 'p' ? 12 : 0;
            s = trimmed(s.substr(0, s.size() - 2));
        }
    }
    if (!parseTime(s, out)) return false;
    if (shift >= 0) {
        double hours = std::floor(out * 24 + 1e-9);
        if (hours < 1 || hours > 12) return false;
        if (hours == 12) out -= 12.0 / 24;
        out += shift / 24.0;
    }
    return true;
}
}  // namespace

bool DateSerial::parseRegional(std::string_view text, std::string_view pattern, int year,
                               bool date1904, double& serial, bool& hasDate) {
    std::string_view s = trimmed(text);
    hasDate = false;
    if (parseClock(s, serial)) return true;
    if (parseDate(s, date1904, serial)) {
        hasDate = true;
        return true;
    }
    // The order of day, month and year in the pattern.
    std::string order;
    for (char c : pattern) {
        char k = c == 'd' ? 'd' : c == 'M' ? 'M' : c == 'y' ? 'y' : 0;
        if (k && order.find(k) == std::string::npos) order += k;
    }
    if (order.size() != 3) order = "dMy";
    // Up to three numbers separated by one of . / - (a trailing separator is allowed), then
    // an optional time after a space.
    std::size_t space = s.find(' ');
    std::string_view datePart = s.substr(0, space), timePart;
    if (space != std::string_view::npos) timePart = s.substr(space + 1);
    int parts[3] = {0, 0, 0}, digits[3] = {0, 0, 0};
    int n = 0;
    char separator = 0;
    std::size_t i = 0;
    while (i < datePart.size() && n < 3) {
        std::size_t start = i;
        int v = 0;
        while (i < datePart.size() && datePart[i] >= '0' && datePart[i] <= '9' && i - start < 4)
            v = v * 10 + (datePart[i++] - '0');
        if (i == start) return false;
        digits[n] = static_cast<int>(i - start);
        parts[n++] = v;
        if (i == datePart.size()) break;
        char c = datePart[i];
        if (c != '.' && c != '/' && c != '-') return false;
        if (separator && c != separator) return false;
        separator = c;
        ++i;
    }
    if (i != datePart.size() || n < 2 || !separator) return false;
    int d = 0, m = 0, y = year;
    bool yearGiven = n == 3;
    int k = 0;
    for (char part : order) {
        if (part == 'y' && !yearGiven) continue;
        if (k >= n) return false;
        if (part == 'd')
            d = parts[k];
        else if (part == 'M')
            m = parts[k];
        else {
            y = parts[k];
            if (digits[k] <= 2) y += y < 30 ? 2000 : 1900;
        }
        ++k;
    }
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1900 || y > 9999) return false;
    long long civil = daysFromCivil(y, m, d);
    long long y2;
    int m2, d2;
    civilFromDays(civil, y2, m2, d2);
    if (m2 != m || d2 != d) return false;
    double date, time = 0;
    if (!fromDate(y, m, d, date1904, date)) return false;
    if (!timePart.empty() && !parseClock(timePart, time)) return false;
    serial = date + time;
    hasDate = true;
    return true;
}

long long DateSerial::daysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void DateSerial::civilFromDays(long long z, long long& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

bool DateSerial::fromDate(double year, double month, double day, bool date1904, double& serial) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day)) return false;
    double y = std::trunc(year), m = std::trunc(month), d = std::trunc(day);
    if (y < 0 || y >= 10000) return false;
    if (y < 1900) y += 1900;
    if (std::fabs(m) > 1e6 || std::fabs(d) > 1e8) return false;
    long long months = static_cast<long long>(y) * 12 + static_cast<long long>(m) - 1;
    long long yy = months >= 0 ? months / 12 : (months - 11) / 12;
    int mm = static_cast<int>(months - yy * 12) + 1;
    if (yy < 0 || yy > 9999) return false;
    double s = static_cast<double>(firstOfMonth(yy, mm, date1904)) + d - 1;
    if (s < 0 || s > (date1904 ? kMaxSerial1904 : kMaxSerial1900)) return false;
    serial = s;
    return true;
}

bool DateSerial::toDate(double serial, bool date1904, int& year, int& month, int& day) {
    if (!std::isfinite(serial) || serial < 0 ||
        serial >= (date1904 ? kMaxSerial1904 : kMaxSerial1900) + 1)
        return false;
    long long s = static_cast<long long>(std::floor(serial));
    long long y;
    if (date1904) {
        civilFromDays(base1904() + s, y, month, day);
    } else if (s == 0) {
        y = 1900, month = 1, day = 0;
    } else if (s == 60) {
        y = 1900, month = 2, day = 29;
    } else {
        civilFromDays(base1900() + (s < 60 ? s + 1 : s), y, month, day);
    }
    year = static_cast<int>(y);
    return true;
}

double DateSerial::fromDateTime(int year, int month, int day, int hour, int minute, double second,
                                bool date1904) {
    double serial = 0;
    fromDate(year, month, day, date1904, serial);
    return serial + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

}  // namespace vantrel::workbook::formula

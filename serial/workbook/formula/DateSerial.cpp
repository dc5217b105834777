#include "serial/workbook/formula/DateSerial.h"

#include <cmath>

#include "common/RegionalFormat.h"

namespace vantrel::workbook::formula {
namespace {
constexpr double kMaxSerial1900 = 2958465;  // 9999-12-31
constexpr double kMaxSerial1904 = 2957003;

// Serial of the first day of a month, counting the false 29 February 1900.
long long firstOfMonth(long long y, int m, bool date1904) {
    const long long s = regional::daysFromCivil(y, m, 1) - regional::serialEpoch(date1904);
    return date1904 || s >= 61 ? s : s - 1;
}
}  // namespace

bool DateSerial::parseRegional(std::string_view text, const RegionalSettings& settings, int year,
                               bool date1904, double& serial, bool& hasDate) {
    regional::ReadDateTime r;
    if (!regional::readDateTime(text, settings, year, r)) return false;
    const regional::DateTime& t = r.value;
    const double time = (t.hour * 3600.0 + t.minute * 60.0 + t.second) / 86400.0;
    double date = 0;
    if (r.hasDate &&
        (t.year < 1900 || !fromDate(static_cast<double>(t.year), t.month, t.day, date1904, date)))
        return false;
    serial = date + time;
    hasDate = r.hasDate;
    return true;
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
    const long long s = static_cast<long long>(std::floor(serial));
    if (!date1904 && s == 0) {
        year = 1900, month = 1, day = 0;
    } else if (!date1904 && s == 60) {
        year = 1900, month = 2, day = 29;
    } else {
        const regional::CivilDate c = regional::civilFromDays(regional::serialEpoch(date1904) +
                                                              (!date1904 && s < 60 ? s + 1 : s));
        year = static_cast<int>(c.year), month = c.month, day = c.day;
    }
    return true;
}

double DateSerial::fromDateTime(int year, int month, int day, int hour, int minute, double second,
                                bool date1904) {
    double serial = 0;
    fromDate(year, month, day, date1904, serial);
    return serial + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

}  // namespace vantrel::workbook::formula

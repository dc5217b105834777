// Date and time functions over serial day numbers (see DateSerial).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/RegionalFormat.h"
#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/DateSerial.h"
#include "serial/workbook/formula/FunctionTable.h"

namespace vantrel::workbook::formula {
namespace {

// A date or time in text as the regional settings write it (or in the ISO form).
bool parseText(Context& ctx, std::string_view text, double& out, bool& hasDate) {
    // Only the year of the current date is passed to parseRegional, so text without a year lands
    // in the current year; month and day are filled by toDate but not used.
    int year = 1900, month, day;  // a date without year is in the current one
    DateSerial::toDate(ctx.now(), ctx.date1904(), year, month, day);
    return DateSerial::parseRegional(text, ctx.settings(), year, ctx.date1904(), out, hasDate);
}

// A serial from a number, or from text holding a number, a date or a time.
bool serialArg(Context& ctx, const Value& v, double& out, ErrorValue& err) {
    bool hasDate;
    // Text that reads as a number falls through to Coerce::toNumber, so "45000" is the serial
    // 45000 rather than a date; only other text goes to the regional parser, and text it can't
    // read is #VALUE!.
    if (v.type == Value::Type::Text && !Coerce::parseNumber(v.text, out)) {
        if (parseText(ctx, v.text, out, hasDate)) return true;
        err = ErrorValue::Value;
        return false;
    }
    return Coerce::toNumber(v, out, err);
}

// Whether a serial is a day of the date system (from 0 to 31 December 9999): the week, working
// day and time-of-day functions take no other, so no day count overflows.
bool inDateRange(Context& ctx, double serial) {
    int y, m, d;
    // The bool from toDate is the whole test; the year, month and day it fills are dropped.
    return DateSerial::toDate(serial, ctx.date1904(), y, m, d);
}

// A whole-number argument (a return type, a number of days) as an int; false past a billion.
bool wholeNumber(double v, int& out) {
    // The negated test also turns NaN away; truncation goes toward zero, so 2.9 gives 2 and -2.9
    // gives -2.
    if (!(std::fabs(v) < 1e9)) return false;
    out = static_cast<int>(std::trunc(v));
    return true;
}

// The serial as a day of the 1900 system, for weekdays (the serial within the date system).
long long day1900(Context& ctx, double serial) {
    // Flooring drops the time of day, and the shift puts a 1904-system serial on the 1900 count so
    // one weekday formula serves both systems.
    return static_cast<long long>(std::floor(serial)) + (ctx.date1904() ? 1462 : 0);
}

// 0 for Sunday to 6 for Saturday.
int weekday0(Context& ctx, double serial) {
    // Serial 1 gives (1 + 6) % 7 = 0, Sunday, and serial 7 gives 6, Saturday; callers check the
    // range first, so the day count is not negative here.
    return static_cast<int>((day1900(ctx, serial) + 6) % 7);
}

Value fnDateValue(Context& ctx, std::span<const Value> a) {
    // An error argument comes back as it is, not as #VALUE!.
    if (a[0].type == Value::Type::Error) return a[0];
    double serial;
    bool hasDate;
    // Only text with a date part is accepted: a number, or text holding just a time, is #VALUE!.
    if (a[0].type != Value::Type::Text || !parseText(ctx, a[0].text, serial, hasDate) || !hasDate)
        return Value::ofError(ErrorValue::Value);
    // Flooring drops any time the text also held.
    return Value::ofNumber(std::floor(serial));
}

Value fnTimeValue(Context& ctx, std::span<const Value> a) {
    if (a[0].type == Value::Type::Error) return a[0];
    double serial;
    bool hasDate;
    if (a[0].type != Value::Type::Text || !parseText(ctx, a[0].text, serial, hasDate))
        return Value::ofError(ErrorValue::Value);
    // Only the fraction is kept, so a serial of 45000.75 gives 0.75; text with a date is accepted
    // and its date is dropped.
    return Value::ofNumber(serial - std::floor(serial));
}

// The first day of the week for a WEEKDAY or WEEKNUM return type (0 Sunday), or -1.
int weekStart(int type) {
    // Types 12 to 16 map to Tuesday through Saturday (2 to 6); type 3 and type 21 are not listed
    // and get -1, because fnWeekday and fnWeekNum handle them before calling this.
    switch (type) {
        case 1:
        case 17:
            return 0;
        case 2:
        case 11:
            return 1;
        default:
            return type >= 12 && type <= 16 ? type - 10 : -1;
    }
}

Value fnWeekday(Context& ctx, std::span<const Value> a) {
    double serial, type = 1;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err)) return Value::ofError(err);
    if (a.size() > 1 && !Coerce::toNumber(a[1], type, err)) return Value::ofError(err);
    int t;
    // A fractional type is truncated before the lookup, so 2.7 acts as type 2.
    if (!inDateRange(ctx, serial) || !wholeNumber(type, t)) return Value::ofError(ErrorValue::Num);
    int w = weekday0(ctx, serial);
    // Type 3 counts 0 for Monday up to 6 for Sunday: Monday (w = 1) gives 0 and Sunday (w = 0)
    // gives 6.
    if (t == 3) return Value::ofNumber((w + 6) % 7);
    int start = weekStart(t);
    if (start < 0) return Value::ofError(ErrorValue::Num);
    // With type 2 (start 1), a Sunday gives (0 - 1 + 7) % 7 + 1 = 7 and a Monday gives 1.
    return Value::ofNumber((w - start + 7) % 7 + 1);
}

Value fnWeekNum(Context& ctx, std::span<const Value> a) {
    double serial, type = 1;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err)) return Value::ofError(err);
    if (a.size() > 1 && !Coerce::toNumber(a[1], type, err)) return Value::ofError(err);
    int y, m, d;
    int t;
    // toDate both checks the range and gives the year whose 1 January anchors week 1.
    if (!DateSerial::toDate(serial, ctx.date1904(), y, m, d) || !wholeNumber(type, t))
        return Value::ofError(ErrorValue::Num);
    long long day = day1900(ctx, serial);
    if (t == 21) {
        // ISO 8601: weeks from Monday; week 1 holds the year's first Thursday.
        int w = static_cast<int>((day + 5) % 7);  // 0 Monday
        // The Thursday of the same Monday-based week; its calendar year is the ISO year, so
        // late-December days can fall in week 1 of the next year.
        long long thursday = day - w + 3;
        // Moves the 1900-system day onto the day count that civilFromDays and daysFromCivil work
        // in.
        long long civil = regional::serialEpoch(false) + thursday;
        long long firstOfYear = regional::daysFromCivil(regional::civilFromDays(civil).year, 1, 1);
        // A Thursday 10 days after 1 January is in week 10 / 7 + 1 = 2.
        return Value::ofNumber(static_cast<double>((civil - firstOfYear) / 7 + 1));
    }
    int start = weekStart(t);
    if (start < 0) return Value::ofError(ErrorValue::Num);
    double jan1;
    DateSerial::fromDate(y, 1, 1, ctx.date1904(), jan1);
    long long first = day1900(ctx, jan1);
    // The offset is how many days of week 1 come before 1 January; if 1 January is a Wednesday (3)
    // and weeks start on Sunday, the offset is 3, and the Sunday 5 January gives (4 + 3) / 7 + 1 =
    // 2.
    int offset = static_cast<int>(((first + 6) % 7 - start + 7) % 7);
    return Value::ofNumber(static_cast<double>((day - first + offset) / 7 + 1));
}

using regional::daysInMonth;

// EDATE(start, months) and EOMONTH(start, months): the same day (at most the month's last) or
// the last day of the month that many months on.
template <bool EndOfMonth>
Value fnMonthsOn(Context& ctx, std::span<const Value> a) {
    double serial, months;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err) || !Coerce::toNumber(a[1], months, err))
        return Value::ofError(err);
    int y, m, d;
    if (!DateSerial::toDate(serial, ctx.date1904(), y, m, d))
        return Value::ofError(ErrorValue::Num);
    // The month count is truncated toward zero, so 1.9 moves one month and -1.9 moves back one.
    months = std::trunc(months);
    // This limit also turns NaN away and keeps the month total well inside a long long.
    if (!(std::fabs(months) <= 120000)) return Value::ofError(ErrorValue::Num);
    // Months are counted from year 0 so one division gives year and month: 31 January 2024 plus 1
    // gives 2024 * 12 + 1.
    long long total = static_cast<long long>(y) * 12 + (m - 1) + static_cast<long long>(months);
    // Floor division for negative totals: -1 gives ny = -1 and nm = 12 rather than a month of 0.
    long long ny = total >= 0 ? total / 12 : (total - 11) / 12;
    int nm = static_cast<int>(total - ny * 12) + 1;
    // Target years outside 1900 to 9999 are #NUM!.
    if (ny < 1900 || ny > 9999) return Value::ofError(ErrorValue::Num);
    int last = daysInMonth(ny, nm);
    double out;
    // EDATE clamps to the target month's length (31 January plus one month gives 29 February
    // 2024), and a day of 0 from toDate becomes 1.
    if (!DateSerial::fromDate(static_cast<double>(ny), nm,
                              EndOfMonth ? last : std::min(d == 0 ? 1 : d, last), ctx.date1904(),
                              out))
        return Value::ofError(ErrorValue::Num);
    return Value::ofNumber(out);
}

// DATEDIF(start, end, unit): whole years "Y", months "M" or days "D" between the dates; "MD"
// days leaving out months and years, "YM" months leaving out years, "YD" days leaving out years.
Value fnDateDif(Context& ctx, std::span<const Value> a) {
    double s, e;
    ErrorValue err;
    if (!serialArg(ctx, a[0], s, err) || !serialArg(ctx, a[1], e, err)) return Value::ofError(err);
    std::string unit;
    if (!Coerce::toText(a[2], unit, err)) return Value::ofError(err);
    // The unit is upper-cased, so "ym" works the same as "YM".
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Times are dropped first, so two times on the same day are 0 days apart.
    s = std::floor(s), e = std::floor(e);
    if (s > e) return Value::ofError(ErrorValue::Num);
    int y1, m1, d1, y2, m2, d2;
    if (!DateSerial::toDate(s, ctx.date1904(), y1, m1, d1) ||
        !DateSerial::toDate(e, ctx.date1904(), y2, m2, d2))
        return Value::ofError(ErrorValue::Num);
    // A month counts only once the end day reaches the start day: 15 March 2020 to 14 March 2023
    // gives 36 - 1 = 35 months, so "Y" is 2 and "YM" is 11.
    long long months = (static_cast<long long>(y2) - y1) * 12 + (m2 - m1) - (d2 < d1 ? 1 : 0);
    if (unit == "D") return Value::ofNumber(e - s);
    if (unit == "M") return Value::ofNumber(static_cast<double>(months));
    if (unit == "Y") return Value::ofNumber(static_cast<double>(months / 12));
    if (unit == "YM") return Value::ofNumber(static_cast<double>(months % 12));
    if (unit == "MD") {
        // When the end day is earlier, days are counted through the month before the end: 20
        // January to 5 March 2024 gives 29 - 20 + 5 = 14.
        if (d2 >= d1) return Value::ofNumber(d2 - d1);
        int py = m2 == 1 ? y2 - 1 : y2, pm = m2 == 1 ? 12 : m2 - 1;
        return Value::ofNumber(daysInMonth(py, pm) - d1 + d2);
    }
    if (unit == "YD") {
        // The start moved into the end's year, or the year before when it falls after the end.
        int yy = (m1 > m2 || (m1 == m2 && d1 > d2)) ? y2 - 1 : y2;
        double moved;
        DateSerial::fromDate(yy, m1, std::min(d1, daysInMonth(yy, m1)), ctx.date1904(), moved);
        return Value::ofNumber(e - moved);
    }
    // Any other unit text is #NUM!.
    return Value::ofError(ErrorValue::Num);
}

// The holidays argument: its numbers, as whole days; a number that is no day of the date
// system is #NUM!.
bool holidays(Context& ctx, std::span<Operand> args, std::size_t at, std::vector<long long>& out,
              ErrorValue& err) {
    // An absent or empty holidays argument means no holidays.
    if (args.size() <= at || args[at].kind == Operand::Kind::Missing) return true;
    bool outOfRange = false;
    // Every number is visited even after one is out of range; an error from forEachNumber comes
    // back in err as it stands.
    if (!forEachNumber(ctx, args.subspan(at, 1), err, [&](double d) {
            if (inDateRange(ctx, d))
                out.push_back(static_cast<long long>(std::floor(d)));
            else
                outOfRange = true;
        }))
        return false;
    if (outOfRange) {
        err = ErrorValue::Num;
        return false;
    }
    // Sorted and without duplicates, so isWorkday can use binary_search and fnNetworkDays takes
    // off each holiday only once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

// Saturday and Sunday are always off; any day in off is also off.
bool isWorkday(Context& ctx, long long day, const std::vector<long long>& off) {
    int w = weekday0(ctx, static_cast<double>(day));
    return w != 0 && w != 6 && !std::binary_search(off.begin(), off.end(), day);
}

Operand fnNetworkDays(Context& ctx, std::span<Operand> args) {
    double s, e;
    ErrorValue err;
    if (!serialArg(ctx, ctx.scalar(args[0]), s, err) ||
        !serialArg(ctx, ctx.scalar(args[1]), e, err))
        return Operand::error(err);
    std::vector<long long> off;
    if (!holidays(ctx, args, 2, off, err)) return Operand::error(err);
    // Holidays are read before the dates are range-checked, so a holiday error wins over a start
    // or end out of range.
    if (!inDateRange(ctx, s) || !inDateRange(ctx, e)) return Operand::error(ErrorValue::Num);
    long long a = static_cast<long long>(std::floor(s)), b = static_cast<long long>(std::floor(e));
    int sign = 1;
    // A reversed range counts the same days and returns their negative.
    if (a > b) std::swap(a, b), sign = -1;
    if (b - a > 4000000) return Operand::error(ErrorValue::Num);
    // Whole weeks at once, the rest day by day.
    long long weeks = (b - a + 1) / 7, n = weeks * 5;
    // The empty list means this loop counts weekdays only; holidays are taken off by the loop
    // below.
    for (long long d = a + weeks * 7; d <= b; ++d) n += isWorkday(ctx, d, {});
    // Only holidays inside the range that fall on a weekday lower the count, since weekend
    // holidays were never counted.
    for (long long h : off)
        if (h >= a && h <= b && isWorkday(ctx, h, {})) --n;
    return Operand::number(static_cast<double>(sign * n));
}

Operand fnWorkday(Context& ctx, std::span<Operand> args) {
    double s, days;
    ErrorValue err;
    if (!serialArg(ctx, ctx.scalar(args[0]), s, err) || !numberArg(ctx, args[1], days, err))
        return Operand::error(err);
    std::vector<long long> off;
    if (!holidays(ctx, args, 2, off, err)) return Operand::error(err);
    // Both the start and the day count are range-checked only after the holidays are read.
    if (!inDateRange(ctx, s) || !(std::fabs(days) <= 1000000))
        return Operand::error(ErrorValue::Num);
    long long day = static_cast<long long>(std::floor(s)),
              left = static_cast<long long>(std::trunc(days));
    int step = left < 0 ? -1 : 1;
    // The context is charged in proportion to the steps before the loop starts.
    ctx.spend(static_cast<std::uint64_t>(std::llabs(left)) * 2);
    // The start day itself is never counted: Friday plus 1 steps over Saturday and Sunday to
    // Monday, and 0 days returns the start even on a weekend.
    while (left != 0) {
        day += step;
        if (isWorkday(ctx, day, off)) left -= step;
    }
    // Stepping back past the start of the day count is #NUM!.
    if (day < 0) return Operand::error(ErrorValue::Num);
    return Operand::number(static_cast<double>(day));
}

Value fnDate(Context& ctx, std::span<const Value> a) {
    double y, m, d, serial;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], y, err) || !Coerce::toNumber(a[1], m, err) ||
        !Coerce::toNumber(a[2], d, err))
        return Value::ofError(err);
    // Whatever fromDate can't turn into a serial of the date system is #NUM!.
    if (!DateSerial::fromDate(y, m, d, ctx.date1904(), serial))
        return Value::ofError(ErrorValue::Num);
    return Value::ofNumber(serial);
}

enum class Part { Year, Month, Day };

template <Part P>
Value datePart(Context& ctx, std::span<const Value> a) {
    double serial;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err)) return Value::ofError(err);
    int y, m, d;
    if (!DateSerial::toDate(serial, ctx.date1904(), y, m, d))
        return Value::ofError(ErrorValue::Num);
    return Value::ofNumber(P == Part::Year ? y : P == Part::Month ? m : d);
}

enum class TimePart { Hour, Minute, Second };

template <TimePart P>
Value timePart(Context& ctx, std::span<const Value> a) {
    double serial;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err)) return Value::ofError(err);
    if (!inDateRange(ctx, serial)) return Value::ofError(ErrorValue::Num);
    // Rounding is to the nearest second, and the modulo turns a fraction that rounds up to a full
    // day into 0 rather than 24:00:00.
    long long seconds =
        static_cast<long long>(std::round((serial - std::floor(serial)) * 86400.0)) % 86400;
    // 45296 seconds give 12 hours, 34 minutes and 56 seconds.
    long long r = P == TimePart::Hour     ? seconds / 3600
                  : P == TimePart::Minute ? seconds / 60 % 60
                                          : seconds % 60;
    return Value::ofNumber(static_cast<double>(r));
}

Value fnTime(Context&, std::span<const Value> a) {
    double h, m, s;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], h, err) || !Coerce::toNumber(a[1], m, err) ||
        !Coerce::toNumber(a[2], s, err))
        return Value::ofError(err);
    // Each part is truncated and the parts are summed before the sign test, so TIME(1, -30, 0) is
    // 1800 seconds, not an error.
    double total = std::trunc(h) * 3600 + std::trunc(m) * 60 + std::trunc(s);
    if (total < 0 || !std::isfinite(total)) return Value::ofError(ErrorValue::Num);
    // The total wraps at one day: TIME(25, 0, 0) is 3600 / 86400.
    return Value::ofNumber(std::fmod(total, 86400.0) / 86400.0);
}

Value fnToday(Context& ctx, std::span<const Value>) {
    // TODAY is NOW with the time of day dropped.
    return Value::ofNumber(std::floor(ctx.now()));
}
Value fnNow(Context& ctx, std::span<const Value>) { return Value::ofNumber(ctx.now()); }

// NETWORKDAYS and WORKDAY take their handler in the last slot, with Operand arguments, so holidays
// can arrive as a range; every other row fills the slot before it.
const FunctionDef kFunctions[] = {
    {"DATE", 3, 3, fnDate, nullptr},
    {"YEAR", 1, 1, datePart<Part::Year>, nullptr},
    {"MONTH", 1, 1, datePart<Part::Month>, nullptr},
    {"DAY", 1, 1, datePart<Part::Day>, nullptr},
    {"HOUR", 1, 1, timePart<TimePart::Hour>, nullptr},
    {"MINUTE", 1, 1, timePart<TimePart::Minute>, nullptr},
    {"SECOND", 1, 1, timePart<TimePart::Second>, nullptr},
    {"TIME", 3, 3, fnTime, nullptr},
    {"TODAY", 0, 0, fnToday, nullptr},
    {"NOW", 0, 0, fnNow, nullptr},
    {"DATEVALUE", 1, 1, fnDateValue, nullptr},
    {"TIMEVALUE", 1, 1, fnTimeValue, nullptr},
    {"WEEKDAY", 1, 2, fnWeekday, nullptr},
    {"WEEKNUM", 1, 2, fnWeekNum, nullptr},
    {"ISOWEEKNUM", 1, 1,
     [](Context& ctx, std::span<const Value> a) {
         // ISOWEEKNUM is WEEKNUM with type 21.
         Value args[2] = {a[0], Value::ofNumber(21)};
         return fnWeekNum(ctx, args);
     },
     nullptr},
    {"EDATE", 2, 2, fnMonthsOn<false>, nullptr},
    {"EOMONTH", 2, 2, fnMonthsOn<true>, nullptr},
    {"DATEDIF", 3, 3, fnDateDif, nullptr},
    {"NETWORKDAYS", 2, 3, nullptr, fnNetworkDays},
    {"WORKDAY", 2, 3, nullptr, fnWorkday},
};

}  // namespace

std::span<const FunctionDef> dateFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

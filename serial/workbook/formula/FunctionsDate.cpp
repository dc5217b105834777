// Date and time functions over serial day numbers (see DateSerial).
#include <cmath>

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/DateSerial.h"
#include "serial/workbook/formula/FunctionTable.h"

namespace vantrel::workbook::formula {
namespace {

// A serial from a number, or from text holding a number, a date or a time.
bool serialArg(Context& ctx, const Value& v, double& out, ErrorValue& err) {
    if (v.type == Value::Type::Text && !Coerce::parseNumber(v.text, out)) {
        if (DateSerial::parse(v.text, ctx.date1904(), out)) return true;
        err = ErrorValue::Value;
        return false;
    }
    return Coerce::toNumber(v, out, err);
}

Value fnDate(Context& ctx, std::span<const Value> a) {
    double y, m, d, serial;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], y, err) || !Coerce::toNumber(a[1], m, err) ||
        !Coerce::toNumber(a[2], d, err))
        return Value::ofError(err);
    if (!DateSerial::fromDate(y, m, d, ctx.date1904(), serial)) return Value::ofError(ErrorValue::Num);
    return Value::ofNumber(serial);
}

enum class Part { Year, Month, Day };

template <Part P>
Value datePart(Context& ctx, std::span<const Value> a) {
    double serial;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err)) return Value::ofError(err);
    int y, m, d;
    if (!DateSerial::toDate(serial, ctx.date1904(), y, m, d)) return Value::ofError(ErrorValue::Num);
    return Value::ofNumber(P == Part::Year ? y : P == Part::Month ? m : d);
}

enum class TimePart { Hour, Minute, Second };

template <TimePart P>
Value timePart(Context& ctx, std::span<const Value> a) {
    double serial;
    ErrorValue err;
    if (!serialArg(ctx, a[0], serial, err)) return Value::ofError(err);
    if (serial < 0) return Value::ofError(ErrorValue::Num);
    long long seconds = static_cast<long long>(std::round((serial - std::floor(serial)) * 86400.0)) % 86400;
    long long r = P == TimePart::Hour ? seconds / 3600 : P == TimePart::Minute ? seconds / 60 % 60 : seconds % 60;
    return Value::ofNumber(static_cast<double>(r));
}

Value fnTime(Context&, std::span<const Value> a) {
    double h, m, s;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], h, err) || !Coerce::toNumber(a[1], m, err) ||
        !Coerce::toNumber(a[2], s, err))
        return Value::ofError(err);
    double total = std::trunc(h) * 3600 + std::trunc(m) * 60 + std::trunc(s);
    if (total < 0 || !std::isfinite(total)) return Value::ofError(ErrorValue::Num);
    return Value::ofNumber(std::fmod(total, 86400.0) / 86400.0);
}

Value fnToday(Context& ctx, std::span<const Value>) { return Value::ofNumber(std::floor(ctx.now())); }
Value fnNow(Context& ctx, std::span<const Value>) { return Value::ofNumber(ctx.now()); }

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
};

}  // namespace

std::span<const FunctionDef> dateFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

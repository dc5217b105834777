// Arithmetic and aggregate functions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "common/NumberText.h"
#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/Evaluator.h"
#include "serial/workbook/formula/FunctionTable.h"

namespace vantrel::workbook::formula {

// Calls fn once for each value an operand holds: a scalar once, flagged as not from a range; every
// cell of a matrix, a reference or each area of a union, flagged as from a range. A missing
// operand calls nothing.
void forEachValue(Context& ctx, const Operand& arg,
                  const std::function<void(const Value&, bool fromRange)>& fn) {
    switch (arg.kind) {
        case Operand::Kind::Scalar:
            fn(arg.value, false);
            break;
        case Operand::Kind::Missing:
            break;
        case Operand::Kind::Matrix:
            for (const Value& v : arg.array->cells) fn(v, true);
            break;
        case Operand::Kind::Reference:
            ctx.forEach(arg.area, [&](int, int, const Value& v) { fn(v, true); });
            break;
        case Operand::Kind::Union:
            for (const Area& a : *arg.areas)
                ctx.forEach(a, [&](int, int, const Value& v) { fn(v, true); });
            break;
    }
}

// Feeds fn the numbers of SUM-like arguments. Numbers count wherever they are; text and booleans
// count only when given directly and coercible, and are skipped inside ranges. The first error
// value or failed coercion stops the walk, sets err and returns false.
bool forEachNumber(Context& ctx, std::span<Operand> args, ErrorValue& err,
                   const std::function<void(double)>& fn) {
    bool failed = false;
    for (const Operand& a : args) {
        forEachValue(ctx, a, [&](const Value& v, bool fromRange) {
            // forEachValue cannot be stopped midway, so once failed is set, the remaining values
            // of the same operand are ignored here.
            if (failed) return;
            if (v.type == Value::Type::Error) {
                failed = true;
                err = v.error;
            } else if (v.type == Value::Type::Number) {
                fn(v.number);
            } else if (!fromRange) {
                double d;
                // A direct text that does not read as a number (for example "abc") fails the whole
                // call with the error Coerce sets.
                if (!Coerce::toNumber(v, d, err))
                    failed = true;
                else
                    fn(d);
            }
        });
        // Stops before later arguments, so err keeps the first error in argument order.
        if (failed) return false;
    }
    return true;
}

// Reduces the operand to one value through the context before coercing it to a number.
bool numberArg(Context& ctx, const Operand& o, double& out, ErrorValue& err) {
    return Coerce::toNumber(ctx.scalar(o), out, err);
}

namespace {

// Maps infinities and NaN to #NUM!, so overflowing results never reach a cell as a number.
Value num(double d) {
    if (!std::isfinite(d)) return errorValue(ErrorValue::Num);
    return Value::ofNumber(d);
}

// The number rounded to 15 significant digits, so that 2.675 * 100 counts as 267.5.
double clean(double d) {
    if (d == 0 || !std::isfinite(d)) return d;
    // Writing with 15 significant digits and reading back drops the binary noise in the last
    // digits; 267.49999999999997 becomes 267.5.
    return numtext::parse(numtext::general(d, 15));
}

enum class Rounding { HalfAway, Up, Down };

// a[0] is the number and a[1], when present, the digits, truncated towards zero. Example
// ROUND(2.675, 2): scale 100, scaled 267.49999999999997 cleaned to 267.5, rounded to 268, divided
// back to 2.68.
Value roundTo(std::span<const Value> a, Rounding mode) {
    double x, digits = 0;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    if (a.size() > 1 && !Coerce::toNumber(a[1], digits, err)) return errorValue(err);
    double d = std::trunc(digits);
    // Beyond 300 digits the power of ten would overflow: positive digits leave x as it is and
    // negative ones give 0.
    if (d > 300 || d < -300) return d > 0 ? num(x) : num(0);
    double scale = std::pow(10.0, std::fabs(d));
    // Negative digits divide instead: ROUND(1234, -2) scales to 12.34, rounds to 12 and multiplies
    // back to 1200.
    double scaled = clean(d >= 0 ? x * scale : x / scale);
    // Scaling a very large x can overflow; x is then returned unrounded.
    if (!std::isfinite(scaled)) return num(x);
    double r;
    switch (mode) {
        case Rounding::HalfAway:
            r = std::round(scaled);
            break;
        case Rounding::Up:
            // Up goes away from zero on both sides: ROUNDUP(-1.21, 1) is -1.3.
            r = scaled < 0 ? -std::ceil(-scaled) : std::ceil(scaled);
            break;
        default:
            // Down truncates towards zero: ROUNDDOWN(-1.29, 1) is -1.2.
            r = std::trunc(scaled);
            break;
    }
    return num(clean(d >= 0 ? r / scale : r * scale));
}

Value fnRound(Context&, std::span<const Value> a) { return roundTo(a, Rounding::HalfAway); }
Value fnRoundUp(Context&, std::span<const Value> a) { return roundTo(a, Rounding::Up); }
Value fnRoundDown(Context&, std::span<const Value> a) { return roundTo(a, Rounding::Down); }

// One-argument functions over a plain double function: coerces the argument and passes the result
// through num, so a non-finite result is #NUM!.
template <double (*F)(double)>
Value unaryMath(Context&, std::span<const Value> a) {
    double x;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    return num(F(x));
}
// INT floors, so INT(-2.5) is -3, not -2.
double floorOf(double x) { return std::floor(x); }
double absOf(double x) { return std::fabs(x); }
double signOf(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// With one argument the digits default to 0 in roundTo, so TRUNC(-2.7) is -2.
Value fnTrunc(Context& ctx, std::span<const Value> a) { return fnRoundDown(ctx, a); }

Value fnSqrt(Context&, std::span<const Value> a) {
    double x;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    if (x < 0) return errorValue(ErrorValue::Num);
    return num(std::sqrt(x));
}

// EXP, LN, LOG and LOG10. A logarithm of a number not above 0, or in a base not above 0 or
// equal to 1, is #NUM!; so is a power of e too large for a number.
Value fnExp(Context&, std::span<const Value> a) {
    double x;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    return num(std::exp(x));
}

Value fnLn(Context&, std::span<const Value> a) {
    double x;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    if (x <= 0) return errorValue(ErrorValue::Num);
    return num(std::log(x));
}

Value fnLog(Context&, std::span<const Value> a) {
    double x, base = 10;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    if (a.size() > 1 && !Coerce::toNumber(a[1], base, err)) return errorValue(err);
    if (x <= 0 || base <= 0 || base == 1) return errorValue(ErrorValue::Num);
    // log10 keeps powers of ten exact (LOG(1000) is 3, not 2.9999999999999996).
    return num(base == 10 ? std::log10(x) : std::log(x) / std::log(base));
}

Value fnLog10(Context& ctx, std::span<const Value> a) { return fnLog(ctx, a.first(1)); }

Value fnMod(Context&, std::span<const Value> a) {
    double x, y;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err) || !Coerce::toNumber(a[1], y, err)) return errorValue(err);
    if (y == 0) return errorValue(ErrorValue::Div0);
    // The remainder takes the sign of the divisor: MOD(-3, 2) is -3 - 2 * floor(-1.5) = 1.
    double r = x - y * std::floor(x / y);
    // Rounding in x / y can leave a remainder equal to y; such a remainder counts as 0.
    if (Coerce::numbersEqual(r, y)) r = 0;
    return num(r);
}

Value fnPower(Context&, std::span<const Value> a) {
    // Shares the ^ operator's rules and errors.
    return Evaluator::applyBinary(Op::Power, a[0], a[1]);
}

Value fnPi(Context&, std::span<const Value>) { return Value::ofNumber(std::numbers::pi); }

// The totals of a reference from the shared running totals of its first row: the sum, count,
// minimum and maximum of its numbers, the count of its values and its first error. False when
// the area is to be walked instead.
bool cachedTotals(Context& ctx, const Area& a, Totals& out, std::optional<ErrorValue>& error) {
    // An area with no used rows or columns has zero totals without asking the cache.
    int rows = ctx.usedRows(a);
    if (rows == 0 || ctx.usedColumns(a) == 0) {
        out = Totals{};
        return true;
    }
    RunningTotals* t = ctx.totals(a);
    if (!t) return false;
    // Each entry of rows holds the totals from the area's first row down to that row, so the entry
    // of the last used row covers the whole area.
    out = t->rows[static_cast<std::size_t>(rows - 1)];
    // Only an error in one of the used rows belongs to this area.
    if (t->errorRow >= 0 && t->errorRow < rows) error = t->error;
    return true;
}

// Calls `whole` with the totals of each reference argument the cache has, and `each` with every
// number of the others, as forEachNumber does. False with err on the first error.
template <class Whole, class Each>
bool forEachTotal(Context& ctx, std::span<Operand> args, ErrorValue& err, Whole&& whole,
                  Each&& each) {
    // Arguments are taken one by one so cached references and walked operands can be mixed in one
    // call.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Operand& a = args[i];
        if (a.kind == Operand::Kind::Reference) {
            Totals t;
            std::optional<ErrorValue> error;
            if (cachedTotals(ctx, a.area, t, error)) {
                if (error) {
                    err = *error;
                    return false;
                }
                whole(t);
                continue;
            }
            if (ctx.waiting()) {
                err = ErrorValue::NA;  // thrown away: the formula runs again
                return false;
            }
        }
        // A reference the cache lacks is walked like any other operand, one argument at a time.
        if (!forEachNumber(ctx, args.subspan(i, 1), err, each)) return false;
    }
    return true;
}

Operand fnSum(Context& ctx, std::span<Operand> args) {
    double sum = 0;
    ErrorValue err;
    if (!forEachTotal(
            ctx, args, err, [&](const Totals& t) { sum += t.sum; }, [&](double d) { sum += d; }))
        return Operand::error(err);
    return Operand::of(num(sum));
}

// Walks every number; no cache is used since the totals hold no product. PRODUCT of no numbers is
// 0, not 1.
Operand fnProduct(Context& ctx, std::span<Operand> args) {
    double product = 1;
    bool any = false;
    ErrorValue err;
    if (!forEachNumber(ctx, args, err, [&](double d) {
            product *= d;
            any = true;
        }))
        return Operand::error(err);
    return Operand::of(num(any ? product : 0));
}

Operand fnAverage(Context& ctx, std::span<Operand> args) {
    double sum = 0;
    long long n = 0;
    ErrorValue err;
    if (!forEachTotal(
            ctx, args, err,
            [&](const Totals& t) {
                sum += t.sum;
                n += t.count;
            },
            [&](double d) {
                sum += d;
                ++n;
            }))
        return Operand::error(err);
    // No numbers at all, for example only blank or text cells, is #DIV/0!.
    if (n == 0) return Operand::error(ErrorValue::Div0);
    return Operand::of(num(sum / static_cast<double>(n)));
}

template <bool Max>
Operand fnExtreme(Context& ctx, std::span<Operand> args) {
    double best = 0;
    bool any = false;
    ErrorValue err;
    auto take = [&](double d) {
        if (!any || (Max ? d > best : d < best)) best = d;
        any = true;
    };
    if (!forEachTotal(
            ctx, args, err,
            [&](const Totals& t) {
                // A cached area with no numbers has no meaningful minimum or maximum and is
                // skipped.
                if (t.count > 0) take(Max ? t.max : t.min);
            },
            take))
        return Operand::error(err);
    return Operand::number(any ? best : 0);
}

// Counts numbers; errors do not stop COUNT and are not counted. In ranges only number cells count;
// given directly, booleans and texts that read as numbers ("5") count too.
Operand fnCount(Context& ctx, std::span<Operand> args) {
    long long n = 0;
    for (const Operand& a : args) {
        Totals t;
        std::optional<ErrorValue> error;
        // The cached error is ignored here, since COUNT does not fail on errors.
        if (a.kind == Operand::Kind::Reference && cachedTotals(ctx, a.area, t, error)) {
            n += t.count;
            continue;
        }
        forEachValue(ctx, a, [&](const Value& v, bool fromRange) {
            double d;
            ErrorValue err;
            if (v.type == Value::Type::Number)
                ++n;
            else if (!fromRange && (v.type == Value::Type::Boolean ||
                                    (v.type == Value::Type::Text && Coerce::toNumber(v, d, err))))
                ++n;
        });
    }
    return Operand::number(static_cast<double>(n));
}

// Counts every value that is not blank, errors and empty texts included.
Operand fnCountA(Context& ctx, std::span<Operand> args) {
    long long n = 0;
    for (const Operand& a : args) {
        Totals t;
        std::optional<ErrorValue> error;
        if (a.kind == Operand::Kind::Reference && cachedTotals(ctx, a.area, t, error)) {
            n += t.countA;
            continue;
        }
        forEachValue(ctx, a, [&](const Value& v, bool) { n += v.type != Value::Type::None; });
    }
    return Operand::number(static_cast<double>(n));
}

// Only a reference is allowed; a scalar error passes through and any other operand is #VALUE!.
Operand fnCountBlank(Context& ctx, std::span<Operand> args) {
    const Operand& a = args[0];
    if (a.kind != Operand::Kind::Reference) {
        if (isScalarError(a)) return a;
        return Operand::error(ErrorValue::Value);
    }
    long long filled = 0;
    ctx.forEach(a.area, [&](int, int, const Value& v) {
        // A cell holding an empty text counts as blank. Example: a 10-cell area with 3 numbers and
        // one "" gives 10 - 3 = 7.
        filled += !(v.type == Value::Type::None || (v.type == Value::Type::Text && v.text.empty()));
    });
    return Operand::number(static_cast<double>(a.area.size() - filled));
}

// Each argument becomes an array of the first one's shape; the products of matching cells are
// summed. A scalar becomes a 1x1 array, so it only pairs with other single cells.
Operand fnSumProduct(Context& ctx, std::span<Operand> args) {
    std::vector<std::shared_ptr<const Array>> arrays;
    for (const Operand& a : args) {
        switch (a.kind) {
            case Operand::Kind::Reference: {
                arrays.push_back(ctx.materialise(a.area));
                break;
            }
            case Operand::Kind::Matrix:
                arrays.push_back(a.array);
                break;
            case Operand::Kind::Missing:
            case Operand::Kind::Union:
                return Operand::error(ErrorValue::Value);
            case Operand::Kind::Scalar: {
                if (isScalarError(a)) return a;
                auto m = std::make_shared<Array>();
                m->rows = m->columns = 1;
                m->cells.push_back(a.value);
                arrays.push_back(std::move(m));
                break;
            }
        }
        // Every array is compared with the first as it is added; a 2x3 next to a 3x2 is #VALUE!.
        if (arrays.back()->rows != arrays.front()->rows ||
            arrays.back()->columns != arrays.front()->columns)
            return Operand::error(ErrorValue::Value);
    }
    double sum = 0;
    std::size_t n = arrays.front()->cells.size();
    for (std::size_t i = 0; i < n; ++i) {
        double product = 1;
        for (const auto& m : arrays) {
            const Value& v = m->cells[i];
            // The first error cell in row order is the result, even when the other arrays hold
            // numbers there.
            if (v.type == Value::Type::Error) return Operand::of(v);
            // Text, booleans and blanks count as 0 in a product.
            product *= v.type == Value::Type::Number ? v.number : 0;
        }
        sum += product;
    }
    return Operand::of(num(sum));
}

// The numbers of SUM-like arguments in a list; false with err on an error.
bool numbersOf(Context& ctx, std::span<Operand> args, std::vector<double>& out, ErrorValue& err) {
    return forEachNumber(ctx, args, err, [&](double d) { out.push_back(d); });
}

Operand fnMedian(Context& ctx, std::span<Operand> args) {
    std::vector<double> v;
    ErrorValue err;
    if (!numbersOf(ctx, args, v, err)) return Operand::error(err);
    if (v.empty()) return Operand::error(ErrorValue::Num);
    // The count is given to ctx.spend before the selection over the numbers.
    ctx.spend(v.size());
    std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    double m = v[mid];
    // For an even count the lower middle is the largest number left of mid. Example {4,1,3,2}: mid
    // 2, v[2] is 3, the largest of the first two is 2, median 2.5.
    if (v.size() % 2 == 0)
        m = (m + *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid))) / 2;
    return Operand::of(num(m));
}

// LARGE(array, k) and SMALL(array, k): the k-th largest or smallest number.
template <bool Large>
Operand fnKth(Context& ctx, std::span<Operand> args) {
    std::vector<double> v;
    ErrorValue err;
    // A direct scalar is coerced on its own, so LARGE("5", 1) is 5; a reference goes through
    // numbersOf, which skips text cells.
    if (args[0].kind == Operand::Kind::Scalar && !isScalarError(args[0])) {
        double d;
        if (!Coerce::toNumber(args[0].value, d, err)) return Operand::error(err);
        v.push_back(d);
    } else if (!numbersOf(ctx, args.first(1), v, err)) {
        return Operand::error(err);
    }
    double k;
    if (!numberArg(ctx, args[1], k, err)) return Operand::error(err);
    // k rounds up: SMALL(v, 1.2) is the second smallest.
    k = std::ceil(k);
    if (k < 1 || k > static_cast<double>(v.size())) return Operand::error(ErrorValue::Num);
    ctx.spend(v.size());
    std::size_t at = static_cast<std::size_t>(k) - 1;
    // The k-th largest is the (size - k)-th smallest by index: of 5 numbers, k = 1 is index 4.
    if (Large) at = v.size() - 1 - at;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return Operand::number(v[at]);
}

// RANK(number, reference, [order]) and RANK.AVG: the place of the number among the reference's
// numbers, largest first unless order is not 0; ties share the best place (RANK.AVG: the mean).
template <bool Average>
Operand fnRank(Context& ctx, std::span<Operand> args) {
    // order defaults to 0 (largest first); a missing third argument keeps that default.
    double x, order = 0;
    ErrorValue err;
    if (!numberArg(ctx, args[0], x, err)) return Operand::error(err);
    if (isScalarError(args[1])) return args[1];
    if (args[1].kind != Operand::Kind::Reference) return Operand::error(ErrorValue::Value);
    if (args.size() > 2 && args[2].kind != Operand::Kind::Missing &&
        !numberArg(ctx, args[2], order, err))
        return Operand::error(err);
    long long before = 0, equal = 0;
    std::optional<ErrorValue> error;
    ctx.forEach(args[1].area, [&](int, int, const Value& v) {
        // The first error in the reference is kept and becomes the result even when x is found.
        if (v.type == Value::Type::Error && !error) error = v.error;
        if (v.type != Value::Type::Number) return;
        // Ties compare exactly, with no rounding.
        if (v.number == x)
            ++equal;
        else if (order == 0 ? v.number > x : v.number < x)
            ++before;
    });
    if (error) return Operand::error(*error);
    // A number not in the reference is #N/A.
    if (equal == 0) return Operand::error(ErrorValue::NA);
    if (Average)
        return Operand::number(static_cast<double>(before) + (static_cast<double>(equal) + 1) / 2);
    return Operand::number(static_cast<double>(before + 1));
}

// The multiple of `step` next to x, rounded up (towards +infinity) or down.
double toMultiple(double x, double step, bool up) {
    // Cleaning the quotient keeps 0.3 / 0.1 (2.9999999999999996) at 3, so CEILING(0.3, 0.1) is
    // 0.3, not 0.4.
    double q = clean(x / step);
    return clean((up ? std::ceil(q) : std::floor(q)) * step);
}

// CEILING(number, significance) and FLOOR: a negative number with a positive significance goes
// towards +infinity (CEILING) or -infinity (FLOOR); a positive number with a negative
// significance is #NUM!; both negative go away from zero (CEILING) or towards it (FLOOR).
template <bool Up>
Value fnCeilingFloor(Context&, std::span<const Value> a) {
    // step defaults to 1.
    double x, step = 1;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    if (a.size() > 1 && !Coerce::toNumber(a[1], step, err)) return errorValue(err);
    if (x == 0) return Value::ofNumber(0);
    // A zero significance gives 0 for CEILING and #DIV/0! for FLOOR.
    if (step == 0) return Up ? Value::ofNumber(0) : errorValue(ErrorValue::Div0);
    if (x > 0 && step < 0) return errorValue(ErrorValue::Num);
    // Both negative work on the mirror image: CEILING(-2.5, -1) is -toMultiple(2.5, 1, up) = -3.
    if (x < 0 && step < 0) return num(-toMultiple(-x, -step, Up));
    // A negative x with a positive step rounds along the number line: CEILING(-2.5, 1) is -2,
    // FLOOR(-2.5, 1) is -3.
    return num(toMultiple(x, step, Up));
}

// CEILING.MATH(number, [significance], [mode]) and FLOOR.MATH: the significance's sign does not
// matter; a negative number goes towards +infinity (CEILING) or -infinity (FLOOR), or the other
// way when mode is not 0.
template <bool Up>
Value fnCeilingFloorMath(Context&, std::span<const Value> a) {
    double x, step = 1, mode = 0;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return errorValue(err);
    // A blank significance keeps the default 1.
    if (a.size() > 1 && a[1].type != Value::Type::None && !Coerce::toNumber(a[1], step, err))
        return errorValue(err);
    if (a.size() > 2 && !Coerce::toNumber(a[2], mode, err)) return errorValue(err);
    step = std::fabs(step);
    if (step == 0 || x == 0) return Value::ofNumber(0);
    // mode mirrors negative numbers: CEILING.MATH(-2.5, 1, 1) is -3 instead of -2.
    if (x < 0 && mode != 0) return num(-toMultiple(-x, step, Up));
    return num(toMultiple(x, step, Up));
}

// Sample or population variance of the numbers; false when there are too few.
bool variance(const std::vector<double>& v, bool sample, double& out) {
    std::size_t n = v.size();
    // A sample needs at least two numbers, a population one.
    if (n == 0 || (sample && n < 2)) return false;
    double mean = 0;
    // The mean is found first and the squared deviations summed in a second pass.
    for (double d : v) mean += d;
    mean /= static_cast<double>(n);
    double ss = 0;
    for (double d : v) ss += (d - mean) * (d - mean);
    // A sample divides by n - 1: {1, 3} has ss 2, sample variance 2, population variance 1.
    out = ss / static_cast<double>(sample ? n - 1 : n);
    return true;
}

// Sample picks n - 1 over n; Root takes the square root for the STDEV functions.
template <bool Sample, bool Root>
Operand fnVariance(Context& ctx, std::span<Operand> args) {
    std::vector<double> v;
    ErrorValue err;
    if (!numbersOf(ctx, args, v, err)) return Operand::error(err);
    double var;
    if (!variance(v, Sample, var)) return Operand::error(ErrorValue::Div0);
    return Operand::of(num(Root ? std::sqrt(var) : var));
}

// SUBTOTAL(function, reference...): functions 1-11 (AVERAGE, COUNT, COUNTA, MAX, MIN, PRODUCT,
// STDEV, STDEVP, SUM, VAR, VARP) over the references, leaving out cells that hold a SUBTOTAL
// themselves; 101-111 also leave out hidden rows.
Operand fnSubtotal(Context& ctx, std::span<Operand> args) {
    double f;
    ErrorValue err;
    if (!numberArg(ctx, args[0], f, err)) return Operand::error(err);
    // The function number is truncated; anything below 1 or from 112 on is #VALUE!.
    if (!(f >= 1 && f < 112)) return Operand::error(ErrorValue::Value);
    int fn = static_cast<int>(std::trunc(f));
    bool skipHidden = fn > 100;
    if (skipHidden) fn -= 100;
    // Numbers from 12 to 100 are #VALUE! here, as is 50 or 112-less values not mapping to 1-11.
    if (fn < 1 || fn > 11) return Operand::error(ErrorValue::Value);
    std::vector<double> v;
    long long values = 0;
    std::optional<ErrorValue> error;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const Operand& a = args[i];
        if (isScalarError(a)) return a;
        if (a.kind != Operand::Kind::Reference) return Operand::error(ErrorValue::Value);
        // The last hidden and last shown row are remembered so rowHidden is asked once per row
        // while cells of that row follow each other.
        int hiddenRow = -1, shownRow = -1;
        ctx.forEachInput(a.area, [&](int r, int, const CellInput& in) {
            // A cell whose own input is a SUBTOTAL is left out, so nested subtotals are not
            // counted twice.
            if (ctx.isSubtotal(in)) return;
            if (skipHidden && r != shownRow) {
                if (r == hiddenRow) return;
                if (ctx.host().rowHidden(a.area.sheet, r)) {
                    hiddenRow = r;
                    return;
                }
                shownRow = r;
            }
            Value x = ctx.valueOf(in);
            if (x.type != Value::Type::None) ++values;
            if (x.type == Value::Type::Number)
                v.push_back(x.number);
            else if (x.type == Value::Type::Error && !error)
                error = x.error;
        });
    }
    // COUNT and COUNTA are returned before the error check, so errors in the references do not
    // affect them.
    if (fn == 3) return Operand::number(static_cast<double>(values));
    if (fn == 2) return Operand::number(static_cast<double>(v.size()));
    if (error) return Operand::error(*error);
    double r = 0, var;
    switch (fn) {
        case 1:
            if (v.empty()) return Operand::error(ErrorValue::Div0);
            for (double d : v) r += d;
            r /= static_cast<double>(v.size());
            break;
        case 4:
            r = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
            break;
        case 5:
            r = v.empty() ? 0 : *std::min_element(v.begin(), v.end());
            break;
        case 6:
            // PRODUCT of no numbers is 0; otherwise the loop starts from 1.
            r = v.empty() ? 0 : 1;
            for (double d : v) r *= d;
            break;
        case 7:
        case 8:
        case 10:
        case 11:
            // Functions 7 and 10 are sample, 8 and 11 population; 7 and 8 take the root.
            if (!variance(v, fn == 7 || fn == 10, var)) return Operand::error(ErrorValue::Div0);
            r = fn <= 8 ? std::sqrt(var) : var;
            break;
        // Function 9, SUM; of no numbers it is 0.
        default:
            for (double d : v) r += d;
            break;
    }
    return Operand::of(num(r));
}

// The most arguments a many-argument function takes.
constexpr int kMany = 255;

// Each entry gives a name, the least and most argument counts, and either a function on values or
// one on operands, the other being nullptr.
const FunctionDef kFunctions[] = {
    {"SUM", 1, kMany, nullptr, fnSum, kNoArrays, kTakesUnions},
    {"PRODUCT", 1, kMany, nullptr, fnProduct, kNoArrays, kTakesUnions},
    {"AVERAGE", 1, kMany, nullptr, fnAverage, kNoArrays, kTakesUnions},
    {"MIN", 1, kMany, nullptr, fnExtreme<false>, kNoArrays, kTakesUnions},
    {"MAX", 1, kMany, nullptr, fnExtreme<true>, kNoArrays, kTakesUnions},
    {"COUNT", 1, kMany, nullptr, fnCount, kNoArrays, kTakesUnions},
    {"COUNTA", 1, kMany, nullptr, fnCountA, kNoArrays, kTakesUnions},
    {"COUNTBLANK", 1, 1, nullptr, fnCountBlank},
    {"SUMPRODUCT", 1, kMany, nullptr, fnSumProduct, kAllArrays},
    {"ROUND", 2, 2, fnRound, nullptr},
    {"ROUNDUP", 2, 2, fnRoundUp, nullptr},
    {"ROUNDDOWN", 2, 2, fnRoundDown, nullptr},
    {"TRUNC", 1, 2, fnTrunc, nullptr},
    {"INT", 1, 1, unaryMath<floorOf>, nullptr},
    {"ABS", 1, 1, unaryMath<absOf>, nullptr},
    {"SIGN", 1, 1, unaryMath<signOf>, nullptr},
    {"MOD", 2, 2, fnMod, nullptr},
    {"POWER", 2, 2, fnPower, nullptr},
    {"SQRT", 1, 1, fnSqrt, nullptr},
    {"EXP", 1, 1, fnExp, nullptr},
    {"LN", 1, 1, fnLn, nullptr},
    {"LOG", 1, 2, fnLog, nullptr},
    {"LOG10", 1, 1, fnLog10, nullptr},
    {"PI", 0, 0, fnPi, nullptr},
    {"MEDIAN", 1, kMany, nullptr, fnMedian, kNoArrays, kTakesUnions},
    {"LARGE", 2, 2, nullptr, fnKth<true>, 0b1, kTakesUnions},
    {"SMALL", 2, 2, nullptr, fnKth<false>, 0b1, kTakesUnions},
    {"RANK", 2, 3, nullptr, fnRank<false>},
    {"RANK.EQ", 2, 3, nullptr, fnRank<false>},
    {"RANK.AVG", 2, 3, nullptr, fnRank<true>},
    {"CEILING", 2, 2, fnCeilingFloor<true>, nullptr},
    {"FLOOR", 2, 2, fnCeilingFloor<false>, nullptr},
    {"CEILING.MATH", 1, 3, fnCeilingFloorMath<true>, nullptr},
    {"FLOOR.MATH", 1, 3, fnCeilingFloorMath<false>, nullptr},
    {"STDEV", 1, kMany, nullptr, fnVariance<true, true>, kNoArrays, kTakesUnions},
    {"STDEV.S", 1, kMany, nullptr, fnVariance<true, true>, kNoArrays, kTakesUnions},
    {"STDEVP", 1, kMany, nullptr, fnVariance<false, true>, kNoArrays, kTakesUnions},
    {"STDEV.P", 1, kMany, nullptr, fnVariance<false, true>, kNoArrays, kTakesUnions},
    {"VAR", 1, kMany, nullptr, fnVariance<true, false>, kNoArrays, kTakesUnions},
    {"VAR.S", 1, kMany, nullptr, fnVariance<true, false>, kNoArrays, kTakesUnions},
    {"VARP", 1, kMany, nullptr, fnVariance<false, false>, kNoArrays, kTakesUnions},
    {"VAR.P", 1, kMany, nullptr, fnVariance<false, false>, kNoArrays, kTakesUnions},
    {"SUBTOTAL", 2, kMany, nullptr, fnSubtotal},
};

}  // namespace

// Exposes the table of this file as a span.
std::span<const FunctionDef> mathFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

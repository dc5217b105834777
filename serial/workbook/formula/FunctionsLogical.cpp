// Conditions, truth values and the IS functions.
#include <cmath>

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/Evaluator.h"
#include "serial/workbook/formula/FunctionTable.h"

namespace vantrel::workbook::formula {
namespace {

// An empty branch argument (IF(x,,1)) gives 0.
Operand branch(const Operand& o) {
    // Only a Missing operand is replaced; any other operand, errors included, is returned as it
    // is.
    return o.kind == Operand::Kind::Missing ? Operand::number(0) : o;
}

Operand fnIf(Context& ctx, std::span<Operand> args) {
    // A scalar condition picks one branch whole; an array condition goes through Evaluator::lift,
    // which picks element by element.
    Operand cond = Evaluator::spread(ctx, args[0]);
    // With no third argument the false branch is FALSE, while an empty one, as in IF(x, 1, ), is 0
    // through branch.
    Operand no = args.size() > 2 ? branch(args[2]) : Operand::of(Value::ofBoolean(false));
    Operand yes = branch(args[1]);
    if (cond.kind == Operand::Kind::Scalar) {
        bool b;
        ErrorValue err;
        if (!Coerce::toBoolean(cond.value, b, err)) return Operand::error(err);
        return b ? yes : no;
    }
    Operand parts[3] = {cond, yes, no};
    return Evaluator::lift(ctx, parts, [](std::span<const Value> v) {
        bool b;
        ErrorValue err;
        if (!Coerce::toBoolean(v[0], b, err)) return Value::ofError(err);
        return b ? v[1] : v[2];
    });
}

template <bool OnlyNA>
Operand fnIfError(Context& ctx, std::span<Operand> args) {
    // With OnlyNA (IFNA) only #N/A is replaced, and every other error passes through.
    Operand v = Evaluator::spread(ctx, args[0]);
    Operand alt = branch(args[1]);
    auto caught = [](const Value& x) {
        return x.type == Value::Type::Error && (!OnlyNA || x.error == ErrorValue::NA);
    };
    if (v.kind == Operand::Kind::Scalar) return caught(v.value) ? alt : v;
    Operand parts[2] = {v, alt};
    return Evaluator::lift(
        ctx, parts, [caught](std::span<const Value> x) { return caught(x[0]) ? x[1] : x[0]; });
}

// AND, OR and XOR: the truth values of the arguments folded with Combine from Start (texts
// and blanks in ranges left out); the first error met is the result, #VALUE! when there is no
// truth value at all.
template <bool Start, bool (*Combine)(bool, bool)>
Operand fnTruths(Context& ctx, std::span<Operand> args) {
    bool any = false, result = Start, failed = false;
    ErrorValue err = ErrorValue::Value;
    for (const Operand& a : args) {
        // Once an error or an unreadable value is met, the rest of that argument's values are
        // skipped, and the outer loop stops after it.
        forEachValue(ctx, a, [&](const Value& v, bool fromRange) {
            if (failed) return;
            bool b;
            if (v.type == Value::Type::Error) {
                failed = true;
                err = v.error;
                return;
            }
            // Text and blanks are skipped only when they come from a range; text given directly
            // goes to toBoolean, which may fail.
            if (fromRange && (v.type == Value::Type::Text || v.type == Value::Type::None)) return;
            if (!Coerce::toBoolean(v, b, err)) {
                failed = true;
                return;
            }
            any = true;
            // For XOR over TRUE, TRUE, TRUE the result goes false, true, false, true, so an odd
            // count of TRUE gives TRUE.
            result = Combine(result, b);
        });
        if (failed) return Operand::error(err);
    }
    // A range holding only text or blanks gives #VALUE!.
    if (!any) return Operand::error(ErrorValue::Value);
    return Operand::of(Value::ofBoolean(result));
}
// AND starts from true and folds with both; OR and XOR start from false.
bool both(bool a, bool b) { return a && b; }
bool either(bool a, bool b) { return a || b; }
bool differ(bool a, bool b) { return a != b; }

Value fnNot(Context&, std::span<const Value> a) {
    bool b;
    ErrorValue err;
    if (!Coerce::toBoolean(a[0], b, err)) return Value::ofError(err);
    return Value::ofBoolean(!b);
}

Value fnTrue(Context&, std::span<const Value>) { return Value::ofBoolean(true); }
Value fnFalse(Context&, std::span<const Value>) { return Value::ofBoolean(false); }
Value fnNA(Context&, std::span<const Value>) { return Value::ofError(ErrorValue::NA); }

template <bool (*Test)(const Value&)>
Value isFn(Context&, std::span<const Value> a) {
    // Only the argument's type is tested, with no coercion, so ISNUMBER("1") is FALSE.
    return Value::ofBoolean(Test(a[0]));
}
bool blank(const Value& v) { return v.type == Value::Type::None; }
bool number(const Value& v) { return v.type == Value::Type::Number; }
bool text(const Value& v) { return v.type == Value::Type::Text; }
// True for blanks, numbers, truth values and errors alike.
bool nonText(const Value& v) { return v.type != Value::Type::Text; }
bool logical(const Value& v) { return v.type == Value::Type::Boolean; }
bool error(const Value& v) { return v.type == Value::Type::Error; }
bool errorButNA(const Value& v) { return error(v) && v.error != ErrorValue::NA; }
bool notAvailable(const Value& v) { return error(v) && v.error == ErrorValue::NA; }

Operand fnChoose(Context& ctx, std::span<Operand> args) {
    double index;
    ErrorValue err;
    if (!numberArg(ctx, args[0], index, err)) return Operand::error(err);
    // The index is truncated and counts from 1, so CHOOSE(2.9, a, b) picks b, and CHOOSE(3, a, b)
    // is #VALUE!.
    index = std::trunc(index);
    if (index < 1 || index >= static_cast<double>(args.size()))
        return Operand::error(ErrorValue::Value);
    // An empty chosen option gives 0.
    return branch(args[static_cast<std::size_t>(index)]);
}

// IFS(condition, value, ...): the value of the first true condition, #N/A when none is.
Operand fnIfs(Context& ctx, std::span<Operand> args) {
    // An odd argument count means a condition without a value, which is #VALUE!.
    if (args.size() % 2 != 0) return Operand::error(ErrorValue::Value);
    for (std::size_t i = 0; i < args.size(); i += 2) {
        bool b;
        ErrorValue err;
        // Conditions are tested in order; an error or non-truth value stops the search before any
        // later condition is read.
        if (!Coerce::toBoolean(ctx.scalar(args[i]), b, err)) return Operand::error(err);
        if (b) return branch(args[i + 1]);
    }
    return Operand::error(ErrorValue::NA);
}

// SWITCH(expression, value, result, ..., [default]): the result of the first value equal to the
// expression (of the same kind: the text "1" is not the number 1), else the default or #N/A.
Operand fnSwitch(Context& ctx, std::span<Operand> args) {
    Value x = ctx.scalar(args[0]);
    if (x.type == Value::Type::Error) return Operand::of(x);
    // A blank expression or value counts as the number 0, so a blank matches a value of 0.
    if (x.type == Value::Type::None) x = Value::ofNumber(0);
    // SWITCH(x, 1, "a", 2, "b", "z") has 6 arguments: 2 pairs, and the odd leftover "z" is the
    // default.
    std::size_t pairs = (args.size() - 1) / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        Value v = ctx.scalar(args[1 + 2 * i]);
        // An error among the values stops the search even if a later value would match.
        if (v.type == Value::Type::Error) return Operand::of(v);
        if (v.type == Value::Type::None) v = Value::ofNumber(0);
        // Types must agree before comparing, so text never matches a number.
        if (v.type == x.type && Coerce::compare(v, x) == 0) return branch(args[2 + 2 * i]);
    }
    if ((args.size() - 1) % 2 == 1) return branch(args.back());
    return Operand::error(ErrorValue::NA);
}

// N(value): a number as it is, TRUE 1, anything else but an error 0.
Value fnN(Context&, std::span<const Value> a) {
    // Text and blanks become 0, FALSE becomes 0 and errors pass through.
    switch (a[0].type) {
        case Value::Type::Number:
            return a[0];
        case Value::Type::Boolean:
            return Value::ofNumber(a[0].boolean ? 1 : 0);
        case Value::Type::Error:
            return a[0];
        default:
            return Value::ofNumber(0);
    }
}

// T(value): a text as it is, anything else but an error the empty text.
Value fnT(Context&, std::span<const Value> a) {
    // Numbers, truth values and blanks all become the empty text.
    if (a[0].type == Value::Type::Text || a[0].type == Value::Type::Error) return a[0];
    return Value::ofText("");
}

// AND, OR and XOR take up to 255 arguments; IFS and SWITCH take up to 254.
const FunctionDef kFunctions[] = {
    {"IF", 2, 3, nullptr, fnIf},
    {"IFERROR", 2, 2, nullptr, fnIfError<false>},
    {"IFNA", 2, 2, nullptr, fnIfError<true>},
    {"AND", 1, 255, nullptr, fnTruths<true, both>},
    {"OR", 1, 255, nullptr, fnTruths<false, either>},
    {"NOT", 1, 1, fnNot, nullptr},
    {"TRUE", 0, 0, fnTrue, nullptr},
    {"FALSE", 0, 0, fnFalse, nullptr},
    {"NA", 0, 0, fnNA, nullptr},
    {"ISBLANK", 1, 1, isFn<blank>, nullptr},
    {"ISNUMBER", 1, 1, isFn<number>, nullptr},
    {"ISTEXT", 1, 1, isFn<text>, nullptr},
    {"ISNONTEXT", 1, 1, isFn<nonText>, nullptr},
    {"ISLOGICAL", 1, 1, isFn<logical>, nullptr},
    {"ISERROR", 1, 1, isFn<error>, nullptr},
    {"ISERR", 1, 1, isFn<errorButNA>, nullptr},
    {"ISNA", 1, 1, isFn<notAvailable>, nullptr},
    {"CHOOSE", 2, 255, nullptr, fnChoose},
    {"IFS", 2, 254, nullptr, fnIfs},
    {"SWITCH", 3, 254, nullptr, fnSwitch},
    {"XOR", 1, 255, nullptr, fnTruths<false, differ>},
    {"N", 1, 1, fnN, nullptr},
    {"T", 1, 1, fnT, nullptr},
};

}  // namespace

std::span<const FunctionDef> logicalFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

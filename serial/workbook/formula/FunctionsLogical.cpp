// Conditions, truth values and the IS functions.
#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/Evaluator.h"
#include "serial/workbook/formula/FunctionTable.h"

namespace vantrel::workbook::formula {
namespace {

// An empty branch argument (IF(x,,1)) gives 0.
Operand branch(const Operand& o) {
    return o.kind == Operand::Kind::Missing ? Operand::number(0) : o;
}

Operand fnIf(Context& ctx, std::span<Operand> args) {
    Operand cond = Evaluator::spread(ctx, args[0]);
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
    Operand v = Evaluator::spread(ctx, args[0]);
    Operand alt = branch(args[1]);
    auto caught = [](const Value& x) {
        return x.type == Value::Type::Error && (!OnlyNA || x.error == ErrorValue::NA);
    };
    if (v.kind == Operand::Kind::Scalar) return caught(v.value) ? alt : v;
    Operand parts[2] = {v, alt};
    return Evaluator::lift(ctx, parts, [caught](std::span<const Value> x) {
        return caught(x[0]) ? x[1] : x[0];
    });
}

template <bool And>
Operand fnAndOr(Context& ctx, std::span<Operand> args) {
    bool any = false, result = And, failed = false;
    ErrorValue err = ErrorValue::Value;
    for (const Operand& a : args) {
        forEachValue(ctx, a, [&](const Value& v, bool fromRange) {
            if (failed) return;
            bool b;
            if (v.type == Value::Type::Error) {
                failed = true;
                err = v.error;
                return;
            }
            if (fromRange && (v.type == Value::Type::Text || v.type == Value::Type::None)) return;
            if (!Coerce::toBoolean(v, b, err)) {
                failed = true;
                return;
            }
            any = true;
            result = And ? (result && b) : (result || b);
        });
        if (failed) return Operand::error(err);
    }
    if (!any) return Operand::error(ErrorValue::Value);
    return Operand::of(Value::ofBoolean(result));
}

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
    return Value::ofBoolean(Test(a[0]));
}
bool blank(const Value& v) { return v.type == Value::Type::None; }
bool number(const Value& v) { return v.type == Value::Type::Number; }
bool text(const Value& v) { return v.type == Value::Type::Text; }
bool nonText(const Value& v) { return v.type != Value::Type::Text; }
bool logical(const Value& v) { return v.type == Value::Type::Boolean; }
bool error(const Value& v) { return v.type == Value::Type::Error; }
bool errorButNA(const Value& v) { return error(v) && v.error != ErrorValue::NA; }
bool notAvailable(const Value& v) { return error(v) && v.error == ErrorValue::NA; }

const FunctionDef kFunctions[] = {
    {"IF", 2, 3, nullptr, fnIf},
    {"IFERROR", 2, 2, nullptr, fnIfError<false>},
    {"IFNA", 2, 2, nullptr, fnIfError<true>},
    {"AND", 1, 255, nullptr, fnAndOr<true>},
    {"OR", 1, 255, nullptr, fnAndOr<false>},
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
};

}  // namespace

std::span<const FunctionDef> logicalFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

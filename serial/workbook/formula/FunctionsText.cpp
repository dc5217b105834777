// Text functions. Positions and lengths count characters (Unicode code points).
#include <cmath>

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/DateSerial.h"
#include "serial/workbook/formula/FunctionTable.h"
#include "serial/workbook/formula/TextFunctionFormat.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {
namespace {

// Reads the arguments a function needs; the first failure becomes the result.
struct Args {
    std::span<const Value> v;
    ErrorValue err = ErrorValue::Value;
    bool ok = true;

    std::string text(std::size_t i) {
        std::string out;
        if (ok && !Coerce::toText(v[i], out, err)) ok = false;
        return out;
    }
    // A count or position: the number truncated; def when the argument is absent.
    double count(std::size_t i, double def) {
        if (i >= v.size()) return def;
        double d = 0;
        if (ok && !Coerce::toNumber(v[i], d, err)) ok = false;
        return std::trunc(d);
    }
    Value fail() const { return Value::ofError(err); }
};

Value textResult(std::string s) {
    if (!Coerce::fits(s)) return Value::ofError(ErrorValue::Value);
    return Value::ofText(std::move(s));
}

Value fnConcatenate(Context&, std::span<const Value> a) {
    Args args{a};
    std::string out;
    for (std::size_t i = 0; i < a.size() && args.ok; ++i) {
        out += args.text(i);
        if (!Coerce::fits(out)) return Value::ofError(ErrorValue::Value);
    }
    return args.ok ? textResult(std::move(out)) : args.fail();
}

Operand fnConcat(Context& ctx, std::span<Operand> args) {
    std::string out;
    ErrorValue err = ErrorValue::Value;
    bool failed = false;
    for (const Operand& a : args) {
        forEachValue(ctx, a, [&](const Value& v, bool) {
            std::string piece;
            if (failed) return;
            if (!Coerce::toText(v, piece, err)) failed = true;
            out += piece;
            if (out.size() > Coerce::kMaxTextLength * 4) failed = true;
        });
        if (failed) return Operand::error(err);
    }
    return Operand::of(textResult(std::move(out)));
}

Value leftOrRight(std::span<const Value> a, bool left) {
    Args args{a};
    std::string s = args.text(0);
    double n = args.count(1, 1);
    if (!args.ok) return args.fail();
    if (n < 0) return Value::ofError(ErrorValue::Value);
    std::u32string d = Utf8::decode(s);
    std::size_t k = static_cast<std::size_t>(std::min<double>(n, static_cast<double>(d.size())));
    return Value::ofText(Utf8::encode(left ? d.substr(0, k) : d.substr(d.size() - k)));
}
Value fnLeft(Context&, std::span<const Value> a) { return leftOrRight(a, true); }
Value fnRight(Context&, std::span<const Value> a) { return leftOrRight(a, false); }

Value fnMid(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    double start = args.count(1, 1), n = args.count(2, 0);
    if (!args.ok) return args.fail();
    if (start < 1 || n < 0) return Value::ofError(ErrorValue::Value);
    std::u32string d = Utf8::decode(s);
    if (start > static_cast<double>(d.size())) return Value::ofText("");
    std::size_t from = static_cast<std::size_t>(start) - 1;
    std::size_t k = static_cast<std::size_t>(std::min<double>(n, static_cast<double>(d.size() - from)));
    return Value::ofText(Utf8::encode(d.substr(from, k)));
}

Value fnLen(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    if (!args.ok) return args.fail();
    return Value::ofNumber(static_cast<double>(Utf8::length(s)));
}

Value fnTrim(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    if (!args.ok) return args.fail();
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return Value::ofText(std::move(out));
}

Value fnUpper(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    return args.ok ? Value::ofText(Utf8::toUpper(s)) : args.fail();
}
Value fnLower(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    return args.ok ? Value::ofText(Utf8::toLower(s)) : args.fail();
}

Value fnSubstitute(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0), from = args.text(1), to = args.text(2);
    double instance = args.count(3, 0);
    if (!args.ok) return args.fail();
    if (a.size() > 3 && instance < 1) return Value::ofError(ErrorValue::Value);
    if (from.empty()) return Value::ofText(std::move(s));
    std::string out;
    std::size_t at = 0;
    long long seen = 0;
    for (;;) {
        std::size_t hit = s.find(from, at);
        if (hit == std::string::npos) break;
        ++seen;
        out.append(s, at, hit - at);
        if (a.size() <= 3 || static_cast<double>(seen) == instance) out += to;
        else out += from;
        at = hit + from.size();
        if (out.size() > Coerce::kMaxTextLength * 4) return Value::ofError(ErrorValue::Value);
    }
    out.append(s, at);
    return textResult(std::move(out));
}

Value findOrSearch(std::span<const Value> a, bool search) {
    Args args{a};
    std::string what = args.text(0), within = args.text(1);
    double start = args.count(2, 1);
    if (!args.ok) return args.fail();
    std::u32string w = search ? Utf8::fold(what) : Utf8::decode(what);
    std::u32string t = search ? Utf8::fold(within) : Utf8::decode(within);
    if (start < 1 || start > static_cast<double>(t.size()) + 1) return Value::ofError(ErrorValue::Value);
    std::size_t from = static_cast<std::size_t>(start) - 1;
    std::size_t hit = search ? Utf8::wildcardFind(w, t, from) : t.find(w, from);
    if (hit == std::u32string::npos) return Value::ofError(ErrorValue::Value);
    return Value::ofNumber(static_cast<double>(hit + 1));
}
Value fnFind(Context&, std::span<const Value> a) { return findOrSearch(a, false); }
Value fnSearch(Context&, std::span<const Value> a) { return findOrSearch(a, true); }

Value fnValue(Context& ctx, std::span<const Value> a) {
    const Value& v = a[0];
    double d;
    switch (v.type) {
    case Value::Type::Number: return v;
    case Value::Type::None: return Value::ofNumber(0);
    case Value::Type::Error: return v;
    case Value::Type::Boolean: return Value::ofError(ErrorValue::Value);
    case Value::Type::Text: break;
    }
    std::string_view t = v.text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (Coerce::parseNumber(t, d) || DateSerial::parse(t, ctx.date1904(), d))
        return Value::ofNumber(d);
    return Value::ofError(ErrorValue::Value);
}

Value fnText(Context& ctx, std::span<const Value> a) {
    Args args{a};
    std::string code = args.text(1);
    if (!args.ok) return args.fail();
    return TextFunctionFormat::format(a[0], code, ctx.date1904());
}

Value fnRept(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    double n = args.count(1, 0);
    if (!args.ok) return args.fail();
    if (n < 0) return Value::ofError(ErrorValue::Value);
    if (s.empty() || n == 0) return Value::ofText("");
    if (static_cast<double>(Utf8::length(s)) * n > Coerce::kMaxTextLength)
        return Value::ofError(ErrorValue::Value);
    std::string out;
    for (long long i = 0; i < static_cast<long long>(n); ++i) out += s;
    return Value::ofText(std::move(out));
}

Value fnExact(Context&, std::span<const Value> a) {
    Args args{a};
    std::string x = args.text(0), y = args.text(1);
    return args.ok ? Value::ofBoolean(x == y) : args.fail();
}

const FunctionDef kFunctions[] = {
    {"CONCATENATE", 1, 255, fnConcatenate, nullptr},
    {"CONCAT", 1, 255, nullptr, fnConcat},
    {"LEFT", 1, 2, fnLeft, nullptr},
    {"RIGHT", 1, 2, fnRight, nullptr},
    {"MID", 3, 3, fnMid, nullptr},
    {"LEN", 1, 1, fnLen, nullptr},
    {"TRIM", 1, 1, fnTrim, nullptr},
    {"UPPER", 1, 1, fnUpper, nullptr},
    {"LOWER", 1, 1, fnLower, nullptr},
    {"SUBSTITUTE", 3, 4, fnSubstitute, nullptr},
    {"FIND", 2, 3, fnFind, nullptr},
    {"SEARCH", 2, 3, fnSearch, nullptr},
    {"VALUE", 1, 1, fnValue, nullptr},
    {"TEXT", 2, 2, fnText, nullptr},
    {"REPT", 2, 2, fnRept, nullptr},
    {"EXACT", 2, 2, fnExact, nullptr},
};

}  // namespace

std::span<const FunctionDef> textFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

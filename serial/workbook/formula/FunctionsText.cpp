// Text functions. Positions and lengths count characters (Unicode code points).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/NumberText.h"
#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/DateSerial.h"
#include "serial/workbook/formula/FunctionTable.h"
#include "serial/workbook/formula/TextFunctionFormat.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {
namespace {

// Reads the arguments a function needs; the first failure becomes the result.
struct Args {
    // Each getter reads one argument; after the first failure ok stays false, err keeps that
    // failure and later getters return empty text or the default, so callers read everything and
    // check ok once.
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
        // Fractions are cut towards zero: 2.9 gives 2, -1.5 gives -1.
        return std::trunc(d);
    }
    Value fail() const { return Value::ofError(err); }
};

Value textResult(std::string s) {
    // Text too long for a cell becomes #VALUE!.
    if (!Coerce::fits(s)) return Value::ofError(ErrorValue::Value);
    return Value::ofText(std::move(s));
}

Value fnConcatenate(Context&, std::span<const Value> a) {
    Args args{a};
    std::string out;
    for (std::size_t i = 0; i < a.size() && args.ok; ++i) {
        out += args.text(i);
        // Checked after each piece so a long chain of arguments stops growing as soon as it is too
        // long.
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
            // The bound is four bytes per character, the most a UTF-8 character takes; textResult
            // applies the exact limit at the end.
            if (out.size() > Coerce::kMaxTextLength * 4) failed = true;
        });
        if (failed) return Operand::error(err);
    }
    return Operand::of(textResult(std::move(out)));
}

// n defaults to 1 and is clamped to the length, so LEFT("abc", 5) is "abc". Working on decoded
// code points keeps multi-byte characters whole.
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
    // A start past the end gives an empty text, not an error.
    if (start > static_cast<double>(d.size())) return Value::ofText("");
    std::size_t from = static_cast<std::size_t>(start) - 1;
    std::size_t k =
        static_cast<std::size_t>(std::min<double>(n, static_cast<double>(d.size() - from)));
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
        // Only the space character is handled: leading spaces are dropped and runs inside shrink
        // to one; "  a  b " becomes "a b" once the trailing space below is removed.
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
    // An instance given but below 1 is #VALUE!; when absent, every match is replaced.
    if (a.size() > 3 && instance < 1) return Value::ofError(ErrorValue::Value);
    if (from.empty()) return Value::ofText(std::move(s));
    std::string out;
    std::size_t at = 0;
    long long seen = 0;
    for (;;) {
        // Matches are searched in bytes from just after the previous one, so they never overlap:
        // "aaa" with "aa" finds one.
        std::size_t hit = s.find(from, at);
        if (hit == std::string::npos) break;
        ++seen;
        out.append(s, at, hit - at);
        if (a.size() <= 3 || static_cast<double>(seen) == instance)
            out += to;
        else
            out += from;
        at = hit + from.size();
        // Stops as soon as the result outgrows four bytes per allowed character.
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
    // SEARCH folds case and honours wildcards; FIND compares exact code points.
    std::u32string w = search ? Utf8::fold(what) : Utf8::decode(what);
    std::u32string t = search ? Utf8::fold(within) : Utf8::decode(within);
    // start may be one past the end, so FIND("", "abc", 4) is 4.
    if (start < 1 || start > static_cast<double>(t.size()) + 1)
        return Value::ofError(ErrorValue::Value);
    std::size_t from = static_cast<std::size_t>(start) - 1;
    std::size_t hit = search ? Utf8::wildcardFind(w, t, from) : t.find(w, from);
    if (hit == std::u32string::npos) return Value::ofError(ErrorValue::Value);
    // The position counts characters from 1.
    return Value::ofNumber(static_cast<double>(hit + 1));
}
Value fnFind(Context&, std::span<const Value> a) { return findOrSearch(a, false); }
Value fnSearch(Context&, std::span<const Value> a) { return findOrSearch(a, true); }

// A text read as a number, as VALUE reads it: a number with the regional separators, a date in
// the regional short date order or the ISO form, a time, or both.
bool readNumber(Context& ctx, std::string_view t, double& d) {
    bool hasDate;
    // A plain number is tried before dates and times.
    if (Coerce::parseNumber(t, d)) return true;
    int year = 1900, month, day;  // a date without year is in the current one
    // The current date's year is the default year for a date typed without one.
    DateSerial::toDate(ctx.now(), ctx.date1904(), year, month, day);
    return DateSerial::parseRegional(t, ctx.settings(), year, ctx.date1904(), d, hasDate);
}

Value fnValue(Context& ctx, std::span<const Value> a) {
    const Value& v = a[0];
    double d;
    switch (v.type) {
        case Value::Type::Number:
            return v;
        case Value::Type::None:
            return Value::ofNumber(0);
        case Value::Type::Error:
            return v;
        case Value::Type::Boolean:
            // A boolean is not converted: VALUE(TRUE) is #VALUE!.
            return Value::ofError(ErrorValue::Value);
        case Value::Type::Text:
            break;
    }
    if (readNumber(ctx, v.text, d)) return Value::ofNumber(d);
    return Value::ofError(ErrorValue::Value);
}

// TEXT(value, format). The format is written with the regional separators, as the user typed
// it: with a decimal comma, "#.##0,00" groups thousands with "." and shows two decimals.
Value fnText(Context& ctx, std::span<const Value> a) {
    Args args{a};
    std::string code = args.text(1);
    if (!args.ok) return args.fail();
    Coerce::Separators sep = Coerce::separators();
    Value v = a[0];
    double d;
    // A text that reads as a number or date is formatted as that number.
    if (v.type == Value::Type::Text && readNumber(ctx, v.text, d)) v = Value::ofNumber(d);
    // With "." as decimal separator, or a value that is not a number, the code is passed as typed.
    if (sep.decimal == '.' || v.type != Value::Type::Number) {
        Coerce::UseSeparators plain({});
        return TextFunctionFormat::format(v, code, ctx.date1904());
    }
    // The regional separators swap places with "." and "," in the code and back in the text.
    auto swap = [&](std::string& s, bool code) {
        bool quoted = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            char& c = s[i];
            // Quoted text and a character after a backslash are literal and keep their "." and
            // ",".
            if (code && c == '"') quoted = !quoted;
            if (code && !quoted && c == '\\') {
                ++i;
                continue;
            }
            if (quoted) continue;
            // The regional decimal is tested first, so with decimal "," and thousands "." the two
            // swap places instead of being mapped twice.
            if (c == sep.decimal)
                c = '.';
            else if (c == sep.thousands)
                c = ',';
            else if (c == '.')
                c = sep.decimal;
            else if (c == ',')
                c = sep.thousands;
        }
    };
    swap(code, true);
    Value out;
    {
        // The formatter runs with plain separators inside this block only.
        Coerce::UseSeparators plain({});
        out = TextFunctionFormat::format(v, code, ctx.date1904());
    }
    // The swap turns "1,234.50" back into "1.234,50".
    if (out.type == Value::Type::Text) swap(out.text, false);
    return out;
}

Value fnRept(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    double n = args.count(1, 0);
    if (!args.ok) return args.fail();
    if (n < 0) return Value::ofError(ErrorValue::Value);
    if (s.empty() || n == 0) return Value::ofText("");
    // The size is checked in characters before any copy is made.
    if (static_cast<double>(Utf8::length(s)) * n > Coerce::kMaxTextLength)
        return Value::ofError(ErrorValue::Value);
    std::string out;
    // n is already whole, since count truncated it.
    for (long long i = 0; i < static_cast<long long>(n); ++i) out += s;
    return Value::ofText(std::move(out));
}

Value fnExact(Context&, std::span<const Value> a) {
    Args args{a};
    std::string x = args.text(0), y = args.text(1);
    // Byte comparison, so case matters: EXACT("a", "A") is FALSE.
    return args.ok ? Value::ofBoolean(x == y) : args.fail();
}

Value fnReplace(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    double start = args.count(1, 1), n = args.count(2, 0);
    std::string with = args.text(3);
    if (!args.ok) return args.fail();
    if (start < 1 || n < 0) return Value::ofError(ErrorValue::Value);
    std::u32string d = Utf8::decode(s);
    std::size_t from =
        static_cast<std::size_t>(std::min<double>(start - 1, static_cast<double>(d.size())));
    std::size_t k =
        static_cast<std::size_t>(std::min<double>(n, static_cast<double>(d.size() - from)));
    // REPLACE("abcdef", 3, 2, "X") keeps "ab", inserts "X" and resumes at "ef": "abXef".
    return textResult(Utf8::encode(d.substr(0, from)) + with + Utf8::encode(d.substr(from + k)));
}

// A character whose lower and upper case differ; digits and marks are not letters.
bool isLetter(char32_t c) { return Utf8::lower(c) != Utf8::upper(c); }

// PROPER: the first letter of every run of letters upper case, the others lower case.
Value fnProper(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    if (!args.ok) return args.fail();
    std::u32string d = Utf8::decode(s);
    bool inWord = false;
    for (char32_t& c : d) {
        bool letter = isLetter(c);
        // Any non-letter ends a word, so "2nd" becomes "2Nd" and "o'neil" becomes "O'Neil".
        c = letter ? (inWord ? Utf8::lower(c) : Utf8::upper(c)) : c;
        inWord = letter;
    }
    return Value::ofText(Utf8::encode(d));
}

// The characters 128 to 159 of the Windows code page 1252 that CHAR and CODE use; the others
// are Unicode's own.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

Value fnChar(Context&, std::span<const Value> a) {
    Args args{a};
    double n = args.count(0, 0);
    if (!args.ok) return args.fail();
    if (n < 1 || n > 255) return Value::ofError(ErrorValue::Value);
    int code = static_cast<int>(n);
    // Codes 128 to 159 are looked up in the table by code - 128; all others map to the code point
    // of the same number.
    char32_t c = code >= 128 && code < 160 ? kCp1252High[code - 128] : static_cast<char32_t>(code);
    return Value::ofText(Utf8::encode(std::u32string(1, c)));
}

Value fnCode(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    if (!args.ok) return args.fail();
    if (s.empty()) return Value::ofError(ErrorValue::Value);
    char32_t c = Utf8::decode(s).front();
    // Codes below 128 and from 160 to 255 are their own code point.
    if (c < 128 || (c >= 160 && c < 256)) return Value::ofNumber(static_cast<double>(c));
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c) return Value::ofNumber(128 + i);
    // A character outside the code page gives the code of '?', 63.
    return Value::ofNumber('?');  // not in the code page
}

// CLEAN: the text without the control characters 0 to 31.
Value fnClean(Context&, std::span<const Value> a) {
    Args args{a};
    std::string s = args.text(0);
    if (!args.ok) return args.fail();
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32) out += c;
    return Value::ofText(std::move(out));
}

// FIXED(number, [decimals], [no_commas]): the number rounded and written with the regional
// separators, thousands grouped unless no_commas.
Value fnFixed(Context&, std::span<const Value> a) {
    double x, decimals = 2;
    bool plain = false;
    ErrorValue err;
    if (!Coerce::toNumber(a[0], x, err)) return Value::ofError(err);
    if (a.size() > 1 && a[1].type != Value::Type::None && !Coerce::toNumber(a[1], decimals, err))
        return Value::ofError(err);
    // A third argument that is not a boolean fails with its coercion error.
    if (a.size() > 2 && !Coerce::toBoolean(a[2], plain, err)) return Value::ofError(err);
    decimals = std::trunc(decimals);
    // Negative decimals have no lower bound here; places is 0 for them.
    if (decimals > 127) return Value::ofError(ErrorValue::Value);
    int places = static_cast<int>(std::max(0.0, decimals));
    double scale = std::pow(10.0, std::fabs(decimals));
    // Negative decimals round to tens: FIXED(1234.5, -2) rounds to 1200 and is written "1,200".
    double r = decimals >= 0 ? std::round(x * scale) / scale : std::round(x / scale) * scale;
    std::string digits = numtext::fixed(std::fabs(r), std::min(places, 99));
    std::size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot),
                fraction = dot == std::string::npos ? "" : digits.substr(dot + 1);
    Coerce::Separators sep = Coerce::separators();
    // The sign comes from the rounded value: -0.001 with 2 decimals rounds to -0, which is not
    // below 0, so it is written "0.00".
    std::string out = r < 0 ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit with a multiple of three digits after it: "1234567"
        // becomes "1,234,567".
        if (!plain && i > 0 && (whole.size() - i) % 3 == 0) out += sep.thousands;
        out += whole[i];
    }
    if (!fraction.empty()) out += sep.decimal + fraction;
    return Value::ofText(std::move(out));
}

// TEXTJOIN(delimiter, ignore_empty, text...): the texts of every value, ranges cell by cell.
Operand fnTextJoin(Context& ctx, std::span<Operand> args) {
    Value delimiter = ctx.scalar(args[0]);
    std::string sep, out;
    bool skipEmpty;
    ErrorValue err = ErrorValue::Value;
    // The delimiter and ignore_empty are each reduced to one value first; a failure there is the
    // result.
    if (!Coerce::toText(delimiter, sep, err) ||
        !Coerce::toBoolean(ctx.scalar(args[1]), skipEmpty, err))
        return Operand::error(err);
    // first puts the delimiter only between kept pieces, never before the first.
    bool first = true, failed = false;
    for (std::size_t i = 2; i < args.size() && !failed; ++i) {
        auto take = [&](const Value& v) {
            std::string piece;
            if (failed) return;
            if (!Coerce::toText(v, piece, err)) {
                failed = true;
                return;
            }
            // With ignore_empty, an empty text adds nothing, delimiter included.
            if (skipEmpty && piece.empty()) return;
            if (!first) out += sep;
            out += piece;
            first = false;
            if (out.size() > Coerce::kMaxTextLength * 4) failed = true, err = ErrorValue::Value;
        };
        if (args[i].kind == Operand::Kind::Reference) {
            // Every cell of the area, blank ones too (an ignored blank is an empty text).
            const Area& area = args[i].area;
            int rows = ctx.usedRows(area), columns = ctx.usedColumns(area);
            // The used part of the area is given to ctx.spend before its cells are read.
            ctx.spend(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns));
            for (int r = 0; r < rows && !failed; ++r)
                for (int c = 0; c < columns && !failed; ++c)
                    take(ctx.cellValue(area.sheet, area.row0 + r, area.column0 + c));
        } else {
            // Matrices and unions go through forEachValue.
            forEachValue(ctx, args[i], [&](const Value& v, bool) { take(v); });
        }
    }
    if (failed) return Operand::error(err);
    return Operand::of(textResult(std::move(out)));
}

// HYPERLINK(link, [friendly_name]): the friendly name, or the link when there is none.
Operand fnHyperlink(Context& ctx, std::span<Operand> args) {
    // A missing friendly name falls back to the link.
    const Operand& shown =
        args.size() > 1 && args[1].kind != Operand::Kind::Missing ? args[1] : args[0];
    Value v = ctx.scalar(shown);
    // A blank result shows as 0.
    if (v.type == Value::Type::None) v = Value::ofNumber(0);
    return Operand::of(std::move(v));
}

// Each entry gives a name, the least and most argument counts, and either a function on values or
// one on operands.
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
    {"REPLACE", 4, 4, fnReplace, nullptr},
    {"PROPER", 1, 1, fnProper, nullptr},
    {"CHAR", 1, 1, fnChar, nullptr},
    {"CODE", 1, 1, fnCode, nullptr},
    {"CLEAN", 1, 1, fnClean, nullptr},
    {"FIXED", 1, 3, fnFixed, nullptr},
    {"TEXTJOIN", 3, 255, nullptr, fnTextJoin},
    {"HYPERLINK", 1, 2, nullptr, fnHyperlink},
};

}  // namespace

// Exposes the table of this file as a span.
std::span<const FunctionDef> textFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

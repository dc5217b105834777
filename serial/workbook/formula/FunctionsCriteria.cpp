// SUMIF, COUNTIF, AVERAGEIF and their several-condition forms.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "serial/workbook/formula/Criteria.h"
#include "serial/workbook/formula/FunctionTable.h"
#include "serial/workbook/formula/Program.h"

namespace vantrel::workbook::formula {
namespace {

struct Condition {
    Area area;
    Criteria criteria;
};

// Reads (range, condition) pairs starting at args[first]; every range must be a reference of
// the given shape (or set the shape when it is the first one).
bool conditions(Context& ctx, std::span<Operand> args, std::size_t first, int& rows, int& columns,
                std::vector<Condition>& out, Operand& failure) {
    if ((args.size() - first) % 2 != 0) {
        failure = Operand::error(ErrorValue::Value);
        return false;
    }
    for (std::size_t i = first; i < args.size(); i += 2) {
        const Operand& range = args[i];
        if (range.kind != Operand::Kind::Reference) {
            failure = isScalarError(range) ? range : Operand::error(ErrorValue::Value);
            return false;
        }
        if (rows == 0) rows = range.area.rows(), columns = range.area.columns();
        if (range.area.rows() != rows || range.area.columns() != columns) {
            failure = Operand::error(ErrorValue::Value);
            return false;
        }
        out.push_back({range.area, Criteria(ctx.scalar(args[i + 1]))});
    }
    return true;
}

bool allMatch(Context& ctx, const std::vector<Condition>& conds, int dr, int dc) {
    for (const Condition& c : conds)
        if (!c.criteria.matches(ctx.cellValue(c.area.sheet, c.area.row0 + dr, c.area.column0 + dc)))
            return false;
    return true;
}

// Sums (and counts) the numbers of `values` whose positions meet every condition. Only existing
// cells of `values` can hold numbers, so only those are visited.
Operand sumWhere(Context& ctx, const Area& values, const std::vector<Condition>& conds,
                 bool average) {
    double sum = 0;
    long long n = 0;
    std::optional<ErrorValue> error;
    bool self = conds.size() == 1 && conds[0].area.sheet == values.sheet &&
                conds[0].area.row0 == values.row0 && conds[0].area.column0 == values.column0;
    ctx.forEach(values, [&](int r, int c, const Value& v) {
        if (error || (v.type != Value::Type::Number && v.type != Value::Type::Error)) return;
        int dr = r - values.row0, dc = c - values.column0;
        bool ok = self ? conds[0].criteria.matches(v) : allMatch(ctx, conds, dr, dc);
        if (!ok) return;
        if (v.type == Value::Type::Error) error = v.error;
        else sum += v.number, ++n;
    });
    if (error) return Operand::error(*error);
    if (average) {
        if (n == 0) return Operand::error(ErrorValue::Div0);
        return Operand::number(sum / static_cast<double>(n));
    }
    return Operand::number(sum);
}

// Counts the positions of the shape where every condition holds. Positions where no range has
// a cell are all alike: they count when blank cells meet every condition.
Operand countWhere(Context& ctx, const std::vector<Condition>& conds, int rows, int columns) {
    long long n = 0, seen = 0;
    if (conds.size() == 1) {
        const Condition& c = conds[0];
        ctx.forEach(c.area, [&](int, int, const Value& v) {
            ++seen;
            n += c.criteria.matches(v);
        });
    } else {
        std::vector<std::uint64_t> positions;
        for (const Condition& c : conds)
            ctx.forEach(c.area, [&](int r, int col, const Value&) {
                positions.push_back((static_cast<std::uint64_t>(r - c.area.row0) << 32) |
                                    static_cast<std::uint32_t>(col - c.area.column0));
            });
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (std::uint64_t p : positions)
            n += allMatch(ctx, conds, static_cast<int>(p >> 32), static_cast<int>(p & 0xFFFFFFFFu));
        seen = static_cast<long long>(positions.size());
    }
    bool blankMatches = std::all_of(conds.begin(), conds.end(),
                                    [](const Condition& c) { return c.criteria.matches(Value()); });
    if (blankMatches) n += static_cast<long long>(rows) * columns - seen;
    return Operand::number(static_cast<double>(n));
}

// The sum range of SUMIF: its top-left cell, stretched to the shape of the condition range.
bool resized(const Operand& o, int rows, int columns, Area& out) {
    if (o.kind != Operand::Kind::Reference) return false;
    out = o.area;
    out.row1 = out.row0 + rows - 1;
    out.column1 = out.column0 + columns - 1;
    return out.row1 < kMaxRows && out.column1 < kMaxColumns;
}

template <bool Average>
Operand fnSumIf(Context& ctx, std::span<Operand> args) {
    int rows = 0, columns = 0;
    std::vector<Condition> conds;
    Operand failure;
    if (!conditions(ctx, args.first(2), 0, rows, columns, conds, failure)) return failure;
    Area values = conds[0].area;
    if (args.size() > 2 && args[2].kind != Operand::Kind::Missing &&
        !resized(args[2], rows, columns, values))
        return Operand::error(ErrorValue::Value);
    return sumWhere(ctx, values, conds, Average);
}

template <bool Average>
Operand fnSumIfs(Context& ctx, std::span<Operand> args) {
    if (args[0].kind != Operand::Kind::Reference) return Operand::error(ErrorValue::Value);
    int rows = args[0].area.rows(), columns = args[0].area.columns();
    std::vector<Condition> conds;
    Operand failure;
    if (!conditions(ctx, args, 1, rows, columns, conds, failure)) return failure;
    return sumWhere(ctx, args[0].area, conds, Average);
}

Operand fnCountIf(Context& ctx, std::span<Operand> args) {
    int rows = 0, columns = 0;
    std::vector<Condition> conds;
    Operand failure;
    if (!conditions(ctx, args, 0, rows, columns, conds, failure)) return failure;
    return countWhere(ctx, conds, rows, columns);
}

const FunctionDef kFunctions[] = {
    {"SUMIF", 2, 3, nullptr, fnSumIf<false>},
    {"AVERAGEIF", 2, 3, nullptr, fnSumIf<true>},
    {"SUMIFS", 3, 255, nullptr, fnSumIfs<false>},
    {"AVERAGEIFS", 3, 255, nullptr, fnSumIfs<true>},
    {"COUNTIF", 2, 2, nullptr, fnCountIf},
    {"COUNTIFS", 2, 254, nullptr, fnCountIf},
};

}  // namespace

std::span<const FunctionDef> criteriaFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

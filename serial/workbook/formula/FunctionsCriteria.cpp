// SUMIF, COUNTIF, AVERAGEIF and their several-condition forms, MAXIFS and MINIFS.
//
// Over one-column (or one-row) ranges the conditions go through the shared line caches: an
// equality condition finds its cells in the line's index, the other conditions are checked
// only at those cells, and the result of a call is kept for the rest of the pass, so that a
// column of SUMIFs over one table costs about one pass over the table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/Criteria.h"
#include "serial/workbook/formula/FunctionTable.h"
#include "serial/workbook/formula/Program.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {
namespace {

struct Condition {
    Area area;
    Criteria criteria;
    Value value;  // the condition as given, for the key of a kept result
};

enum class Aggregate { Sum, Average, Count, Max, Min };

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
        Value v = ctx.scalar(args[i + 1]);
        out.push_back({range.area, Criteria(v), v});
    }
    return true;
}

bool allMatch(Context& ctx, const std::vector<Condition>& conds, int dr, int dc) {
    for (const Condition& c : conds)
        if (!c.criteria.matches(ctx.cellValue(c.area.sheet, c.area.row0 + dr, c.area.column0 + dc)))
            return false;
    return true;
}

// What an aggregate gives from the numbers it took.
struct Tally {
    double sum = 0, best = 0;
    long long n = 0;
    std::optional<ErrorValue> error;

    void take(const Value& v, Aggregate what) {
        if (v.type == Value::Type::Error) {
            if (!error) error = v.error;
            return;
        }
        if (v.type != Value::Type::Number) return;
        if (n == 0 || (what == Aggregate::Max ? v.number > best : v.number < best)) best = v.number;
        sum += v.number;
        ++n;
    }
    Value result(Aggregate what) const {
        if (error) return Value::ofError(*error);
        switch (what) {
            case Aggregate::Average:
                if (n == 0) return Value::ofError(ErrorValue::Div0);
                return Value::ofNumber(sum / static_cast<double>(n));
            case Aggregate::Max:
            case Aggregate::Min:
                return Value::ofNumber(n == 0 ? 0 : best);
            default:
                return Value::ofNumber(sum);
        }
    }
};

// Walks the existing cells of `values` whose positions meet every condition.
Operand walkWhere(Context& ctx, const Area& values, const std::vector<Condition>& conds,
                  Aggregate what) {
    Tally t;
    bool self = conds.size() == 1 && conds[0].area.sheet == values.sheet &&
                conds[0].area.row0 == values.row0 && conds[0].area.column0 == values.column0;
    ctx.forEach(values, [&](int r, int c, const Value& v) {
        if (t.error || (v.type != Value::Type::Number && v.type != Value::Type::Error)) return;
        int dr = r - values.row0, dc = c - values.column0;
        bool ok = self ? conds[0].criteria.matches(v) : allMatch(ctx, conds, dr, dc);
        if (ok) t.take(v, what);
    });
    return Operand::of(t.result(what));
}

// Counts the positions of the shape where every condition holds. Positions where no range has
// a cell are all alike: they count when blank cells meet every condition.
Operand walkCount(Context& ctx, const std::vector<Condition>& conds, int rows, int columns) {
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

// --- Through the line caches --------------------------------------------------------------

void appendKey(std::string& key, const Area& a) {
    int v[5] = {a.sheet, a.row0, a.column0, a.row1, a.column1};
    key.append(reinterpret_cast<const char*>(v), sizeof v);
}

void appendKey(std::string& key, const Value& v) {
    key += static_cast<char>('0' + static_cast<int>(v.type));
    switch (v.type) {
        case Value::Type::Number:
            key.append(reinterpret_cast<const char*>(&v.number), sizeof v.number);
            break;
        case Value::Type::Boolean:
            key += v.boolean ? '1' : '0';
            break;
        case Value::Type::Error:
            key += static_cast<char>(v.error);
            break;
        case Value::Type::Text: {
            std::uint32_t n = static_cast<std::uint32_t>(v.text.size());
            key.append(reinterpret_cast<const char*>(&n), sizeof n);
            key += v.text;
            break;
        }
        case Value::Type::None:
            break;
    }
}

const Value& valueAt(const Line* line, int p) {
    static const Value blank;
    return p < line->size() ? line->values[static_cast<std::size_t>(p)] : blank;
}

// The cells of a line an equality condition picks, as lists of positions (disjoint, each
// ascending); false when the condition is not one the index answers.
bool indexed(Line* line, int used, const Criteria& c, std::vector<const Positions*>& out) {
    if (c.cmp() != Criteria::Cmp::Eq) return false;
    const ExactIndex& idx = line->indexUpTo(used);
    switch (c.kind()) {
        case Criteria::Kind::Number:
            idx.forEachNumber(c.number(), true, [&](const Positions& p) { out.push_back(&p); });
            return true;
        case Criteria::Kind::Text: {
            if (c.wildcards()) return false;
            if (const Positions* p = idx.text(Utf8::encode(c.pattern()))) out.push_back(p);
            return true;
        }
        case Criteria::Kind::Boolean:
            out.push_back(&idx.booleans(c.boolean()));
            return true;
        case Criteria::Kind::Error:
            out.push_back(&idx.errors(c.error()));
            return true;
        default:
            return false;
    }
}

long long countBelow(const Positions& p, int n) {
    return std::lower_bound(p.begin(), p.end(), n) - p.begin();
}

// The call over cached lines; nullopt when a range is to be walked instead (or when a cell of
// one is still to be computed: then the result does not matter).
std::optional<Operand> throughLines(Context& ctx, const std::optional<Area>& values,
                                    const std::vector<Condition>& conds, Aggregate what, int rows,
                                    int columns) {
    if (rows != 1 && columns != 1) return std::nullopt;
    bool vertical = columns == 1;
    int n = vertical ? rows : columns;
    std::string key(1, static_cast<char>('a' + static_cast<int>(what)));
    if (values) appendKey(key, *values);
    for (const Condition& c : conds) {
        appendKey(key, c.area);
        appendKey(key, c.value);
    }
    if (const Value* kept = ctx.cache().memo(key)) {
        ctx.spend(2);
        return Operand::of(*kept);
    }
    std::vector<Line*> lines;
    for (const Condition& c : conds) lines.push_back(ctx.line(c.area, vertical, n));
    Line* valueLine = values ? ctx.line(*values, vertical, n) : nullptr;
    bool missing =
        std::find(lines.begin(), lines.end(), nullptr) != lines.end() || (values && !valueLine);
    if (missing) {
        if (ctx.waiting()) return Operand::error(ErrorValue::NA);  // thrown away: runs again
        return std::nullopt;
    }
    // COUNTIF(range, ">5") over a whole cached line: counted in its sorted numbers.
    const Criteria& first = conds[0].criteria;
    if (what == Aggregate::Count && conds.size() == 1 && first.kind() == Criteria::Kind::Number &&
        first.cmp() != Criteria::Cmp::Eq && first.cmp() != Criteria::Cmp::Ne &&
        lines[0]->size() <= n && lines[0]->sorted()) {
        ctx.spend(16);
        const auto& list = lines[0]->sortedNumbers;
        double x = first.number();
        auto sign = [&](const std::pair<double, int>& p) {
            return Coerce::numbersEqual(p.first, x) ? 0 : p.first < x ? -1 : 1;
        };
        auto notBelow = std::partition_point(list.begin(), list.end(),
                                             [&](const auto& p) { return sign(p) < 0; });
        auto above =
            std::partition_point(notBelow, list.end(), [&](const auto& p) { return sign(p) <= 0; });
        long long below = notBelow - list.begin(), equal = above - notBelow,
                  over = list.end() - above;
        long long count = first.cmp() == Criteria::Cmp::Lt   ? below
                          : first.cmp() == Criteria::Cmp::Le ? below + equal
                          : first.cmp() == Criteria::Cmp::Gt ? over
                                                             : equal + over;
        Value result = Value::ofNumber(static_cast<double>(count));
        ctx.cache().remember(std::move(key), result);
        return Operand::of(std::move(result));
    }
    int used = 0;
    for (Line* l : lines) used = std::max(used, l->size());
    if (valueLine) used = std::max(used, valueLine->size());

    // The most selective equality condition picks the positions to look at.
    std::vector<const Positions*> best;
    std::size_t bestCondition = conds.size();
    long long bestSize = 0;
    for (std::size_t i = 0; i < conds.size(); ++i) {
        if (conds[i].criteria.matches(Value())) continue;  // blanks beyond the line are not listed
        std::vector<const Positions*> lists;
        if (!indexed(lines[i], lines[i]->size(), conds[i].criteria, lists)) continue;
        long long size = 0;
        for (const Positions* p : lists) size += static_cast<long long>(p->size());
        if (bestCondition == conds.size() || size < bestSize) {
            best = std::move(lists);
            bestCondition = i;
            bestSize = size;
        }
    }
    Tally t;
    long long count = 0;
    auto visit = [&](int p) {
        for (std::size_t i = 0; i < conds.size(); ++i)
            if (i != bestCondition && !conds[i].criteria.matches(valueAt(lines[i], p))) return;
        ++count;
        if (valueLine) t.take(valueAt(valueLine, p), what);
    };
    if (bestCondition < conds.size()) {
        if (what == Aggregate::Count && conds.size() == 1) {
            for (const Positions* p : best) count += countBelow(*p, n);
        } else {
            std::vector<int> positions;
            if (best.size() == 1) {
                const Positions& p = *best.front();
                positions.assign(p.begin(), p.begin() + countBelow(p, n));
            } else {
                for (const Positions* p : best)
                    positions.insert(positions.end(), p->begin(), p->end());
                std::sort(positions.begin(), positions.end());
            }
            ctx.spend(positions.size() * conds.size());
            for (int p : positions)
                if (p < n) visit(p);
        }
    } else {
        ctx.spend(static_cast<std::uint64_t>(used) * conds.size());
        for (int p = 0; p < std::min(used, n); ++p) visit(p);
        // Positions past every line are blank alike.
        if (n > used && std::all_of(conds.begin(), conds.end(),
                                    [](const Condition& c) { return c.criteria.matches(Value()); }))
            count += n - used;
    }
    Value result =
        what == Aggregate::Count ? Value::ofNumber(static_cast<double>(count)) : t.result(what);
    if (!ctx.sawCycle()) ctx.cache().remember(std::move(key), result);
    return Operand::of(std::move(result));
}

// The sum range of SUMIF: its top-left cell, stretched to the shape of the condition range.
bool resized(const Operand& o, int rows, int columns, Area& out) {
    if (o.kind != Operand::Kind::Reference) return false;
    out = o.area;
    out.row1 = out.row0 + rows - 1;
    out.column1 = out.column0 + columns - 1;
    return out.row1 < kMaxRows && out.column1 < kMaxColumns;
}

template <Aggregate What>
Operand fnSumIf(Context& ctx, std::span<Operand> args) {
    int rows = 0, columns = 0;
    std::vector<Condition> conds;
    Operand failure;
    if (!conditions(ctx, args.first(2), 0, rows, columns, conds, failure)) return failure;
    Area values = conds[0].area;
    if (args.size() > 2 && args[2].kind != Operand::Kind::Missing &&
        !resized(args[2], rows, columns, values))
        return Operand::error(ErrorValue::Value);
    if (auto r = throughLines(ctx, values, conds, What, rows, columns)) return *r;
    return walkWhere(ctx, values, conds, What);
}

template <Aggregate What>
Operand fnSumIfs(Context& ctx, std::span<Operand> args) {
    if (args[0].kind != Operand::Kind::Reference) return Operand::error(ErrorValue::Value);
    int rows = args[0].area.rows(), columns = args[0].area.columns();
    std::vector<Condition> conds;
    Operand failure;
    if (!conditions(ctx, args, 1, rows, columns, conds, failure)) return failure;
    if (auto r = throughLines(ctx, args[0].area, conds, What, rows, columns)) return *r;
    return walkWhere(ctx, args[0].area, conds, What);
}

Operand fnCountIf(Context& ctx, std::span<Operand> args) {
    int rows = 0, columns = 0;
    std::vector<Condition> conds;
    Operand failure;
    if (!conditions(ctx, args, 0, rows, columns, conds, failure)) return failure;
    if (auto r = throughLines(ctx, std::nullopt, conds, Aggregate::Count, rows, columns)) return *r;
    return walkCount(ctx, conds, rows, columns);
}

const FunctionDef kFunctions[] = {
    {"SUMIF", 2, 3, nullptr, fnSumIf<Aggregate::Sum>},
    {"AVERAGEIF", 2, 3, nullptr, fnSumIf<Aggregate::Average>},
    {"SUMIFS", 3, 255, nullptr, fnSumIfs<Aggregate::Sum>},
    {"AVERAGEIFS", 3, 255, nullptr, fnSumIfs<Aggregate::Average>},
    {"MAXIFS", 3, 255, nullptr, fnSumIfs<Aggregate::Max>},
    {"MINIFS", 3, 255, nullptr, fnSumIfs<Aggregate::Min>},
    {"COUNTIF", 2, 2, nullptr, fnCountIf},
    {"COUNTIFS", 2, 254, nullptr, fnCountIf},
};

}  // namespace

std::span<const FunctionDef> criteriaFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

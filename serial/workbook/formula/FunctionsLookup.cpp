// Lookup and reference functions.
#include <cmath>

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/FunctionTable.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {
namespace {

// A table to search: a reference (read cell by cell) or an array.
struct Grid {
    Context* ctx = nullptr;
    bool isArea = false;
    Area area;
    std::shared_ptr<const Array> array;
    int rows = 0, columns = 0;

    static bool from(Context& ctx, const Operand& o, Grid& g) {
        g.ctx = &ctx;
        switch (o.kind) {
        case Operand::Kind::Reference:
            g.isArea = true;
            g.area = o.area;
            g.rows = o.area.rows();
            g.columns = o.area.columns();
            return true;
        case Operand::Kind::Matrix: g.array = o.array; break;
        case Operand::Kind::Scalar: {
            auto a = std::make_shared<Array>();
            a->rows = a->columns = 1;
            a->cells.push_back(o.value);
            g.array = std::move(a);
            break;
        }
        case Operand::Kind::Missing: return false;
        }
        g.rows = g.array->rows;
        g.columns = g.array->columns;
        return true;
    }
    // Rows (or columns) worth searching: beyond the sheet's last cell all are blank.
    int usedRows() const { return isArea ? ctx->usedRows(area) : rows; }
    int usedColumns() const { return isArea ? ctx->usedColumns(area) : columns; }
    Value at(int r, int c) const {
        if (isArea) return ctx->cellValue(area.sheet, area.row0 + r, area.column0 + c);
        return array->at(r, c);
    }
};

// One row or column of a grid.
struct Line {
    const Grid& g;
    bool vertical;
    int fixed;
    int length() const { return vertical ? g.usedRows() : g.usedColumns(); }
    Value at(int i) const { return vertical ? g.at(i, fixed) : g.at(fixed, i); }
};

bool sameKind(const Value& a, const Value& b) {
    if (a.type == Value::Type::None || b.type == Value::Type::None) return false;
    return a.type == b.type;
}

bool hasWildcard(std::string_view s) { return s.find_first_of("*?~") != std::string_view::npos; }

// Position of the first item equal to key (text without regard to case, with wildcards), or -1.
int findExact(const Line& line, const Value& key) {
    bool wildcard = key.type == Value::Type::Text && hasWildcard(key.text);
    std::u32string pattern = wildcard ? Utf8::fold(key.text) : std::u32string();
    int n = line.length();
    for (int i = 0; i < n; ++i) {
        Value v = line.at(i);
        if (!sameKind(v, key)) continue;
        if (wildcard ? Utf8::wildcardMatch(pattern, Utf8::fold(v.text)) : Coerce::compare(v, key) == 0)
            return i;
    }
    return -1;
}

// Position of the last item not greater than key in a line sorted ascending (binary search; items
// of another kind are stepped over), or -1.
int findSorted(const Line& line, const Value& key) {
    int lo = 0, hi = line.length() - 1, found = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int j = mid;
        Value v;
        for (; j <= hi; ++j) {
            v = line.at(j);
            if (sameKind(v, key)) break;
        }
        if (j > hi) {
            hi = mid - 1;
            continue;
        }
        if (Coerce::compare(v, key) <= 0) {
            found = j;
            lo = j + 1;
        } else {
            hi = mid - 1;
        }
    }
    return found;
}

// Position of the last item not smaller than key in a line sorted descending, or -1.
int findSortedDescending(const Line& line, const Value& key) {
    int found = -1, n = line.length();
    for (int i = 0; i < n; ++i) {
        Value v = line.at(i);
        if (!sameKind(v, key)) continue;
        if (Coerce::compare(v, key) < 0) break;
        found = i;
    }
    return found;
}

Value lookupKey(Context& ctx, const Operand& o) {
    Value key = ctx.scalar(o);
    if (key.type == Value::Type::None) return Value::ofNumber(0);
    return key;
}

template <bool Vertical>
Operand fnLookup(Context& ctx, std::span<Operand> args) {
    Value key = lookupKey(ctx, args[0]);
    if (key.type == Value::Type::Error) return Operand::of(key);
    Grid g;
    if (!Grid::from(ctx, args[1], g)) return Operand::error(ErrorValue::Value);
    if (isScalarError(args[1])) return args[1];
    double index;
    ErrorValue err;
    if (!numberArg(ctx, args[2], index, err)) return Operand::error(err);
    index = std::trunc(index);
    bool approximate = true;
    if (args.size() > 3 && args[3].kind != Operand::Kind::Missing &&
        !Coerce::toBoolean(ctx.scalar(args[3]), approximate, err))
        return Operand::error(err);
    if (index < 1) return Operand::error(ErrorValue::Value);
    if (index > (Vertical ? g.columns : g.rows)) return Operand::error(ErrorValue::Ref);
    Line line{g, Vertical, 0};
    int at = approximate ? findSorted(line, key) : findExact(line, key);
    if (at < 0) return Operand::error(ErrorValue::NA);
    int other = static_cast<int>(index) - 1;
    Value v = Vertical ? g.at(at, other) : g.at(other, at);
    return Operand::of(std::move(v));
}

Operand fnMatch(Context& ctx, std::span<Operand> args) {
    Value key = lookupKey(ctx, args[0]);
    if (key.type == Value::Type::Error) return Operand::of(key);
    if (isScalarError(args[1])) return args[1];
    Grid g;
    if (!Grid::from(ctx, args[1], g)) return Operand::error(ErrorValue::NA);
    double type = 1;
    ErrorValue err;
    if (args.size() > 2 && args[2].kind != Operand::Kind::Missing && !numberArg(ctx, args[2], type, err))
        return Operand::error(err);
    if (g.rows != 1 && g.columns != 1) return Operand::error(ErrorValue::NA);
    Line line{g, g.columns == 1, 0};
    int at = type == 0 ? findExact(line, key)
             : type > 0 ? findSorted(line, key)
                        : findSortedDescending(line, key);
    if (at < 0) return Operand::error(ErrorValue::NA);
    return Operand::number(at + 1);
}

Operand fnIndex(Context& ctx, std::span<Operand> args) {
    if (isScalarError(args[0])) return args[0];
    Grid g;
    if (!Grid::from(ctx, args[0], g)) return Operand::error(ErrorValue::Value);
    double row = 0, column = 0, areaNumber = 1;
    ErrorValue err;
    if (args[1].kind != Operand::Kind::Missing && !numberArg(ctx, args[1], row, err))
        return Operand::error(err);
    if (args.size() > 2 && args[2].kind != Operand::Kind::Missing &&
        !numberArg(ctx, args[2], column, err))
        return Operand::error(err);
    if (args.size() > 3 && !numberArg(ctx, args[3], areaNumber, err)) return Operand::error(err);
    row = std::trunc(row), column = std::trunc(column);
    if (std::trunc(areaNumber) != 1) return Operand::error(ErrorValue::Ref);
    // A single row or column takes one index along itself.
    if (args.size() == 2 && g.rows == 1 && g.columns > 1) std::swap(row, column);
    if (args.size() == 2 && g.columns == 1 && g.rows == 1 && column == 0) column = 1;
    if (row < 0 || column < 0 || row > g.rows || column > g.columns) return Operand::error(ErrorValue::Ref);
    int r0 = row == 0 ? 0 : static_cast<int>(row) - 1, r1 = row == 0 ? g.rows - 1 : r0;
    int c0 = column == 0 ? 0 : static_cast<int>(column) - 1, c1 = column == 0 ? g.columns - 1 : c0;
    if (g.isArea) {
        Area a{g.area.sheet, g.area.row0 + r0, g.area.column0 + c0, g.area.row0 + r1, g.area.column0 + c1};
        return Operand::reference(a);
    }
    if (r0 == r1 && c0 == c1) return Operand::of(g.at(r0, c0));
    auto out = std::make_shared<Array>();
    out->rows = r1 - r0 + 1;
    out->columns = c1 - c0 + 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) out->cells.push_back(g.at(r, c));
    return Operand::matrix(std::move(out));
}

template <bool Row>
Operand fnRowColumn(Context& ctx, std::span<Operand> args) {
    if (args.empty() || args[0].kind == Operand::Kind::Missing)
        return Operand::number((Row ? ctx.row() : ctx.column()) + 1);
    if (isScalarError(args[0])) return args[0];
    if (args[0].kind != Operand::Kind::Reference) return Operand::error(ErrorValue::Value);
    return Operand::number((Row ? args[0].area.row0 : args[0].area.column0) + 1);
}

template <bool Rows>
Operand fnRowsColumns(Context& ctx, std::span<Operand> args) {
    if (isScalarError(args[0])) return args[0];
    Grid g;
    if (!Grid::from(ctx, args[0], g)) return Operand::error(ErrorValue::Value);
    return Operand::number(Rows ? g.rows : g.columns);
}

const FunctionDef kFunctions[] = {
    {"VLOOKUP", 3, 4, nullptr, fnLookup<true>},
    {"HLOOKUP", 3, 4, nullptr, fnLookup<false>},
    {"MATCH", 2, 3, nullptr, fnMatch},
    {"INDEX", 2, 4, nullptr, fnIndex},
    {"ROW", 0, 1, nullptr, fnRowColumn<true>},
    {"COLUMN", 0, 1, nullptr, fnRowColumn<false>},
    {"ROWS", 1, 1, nullptr, fnRowsColumns<true>},
    {"COLUMNS", 1, 1, nullptr, fnRowsColumns<false>},
};

}  // namespace

std::span<const FunctionDef> lookupFunctions() { return kFunctions; }

}  // namespace vantrel::workbook::formula

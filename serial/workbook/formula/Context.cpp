#include "serial/workbook/formula/Context.h"

#include <algorithm>
#include <ctime>

#include "serial/workbook/formula/DateSerial.h"

namespace vantrel::workbook::formula {
namespace {
// An array built from a reference keeps the reference's shape up to this many cells; a larger
// one is cut to the rows and columns that exist somewhere in the workbook.
constexpr long long kExactArrayCells = 1'000'000;
constexpr long long kMaxArrayCells = 4'000'000;
}  // namespace

Context::Context(const Host& host, const std::vector<Value>& results,
                 const std::vector<FormulaState>& states)
    : host_(host), results_(results), states_(states), date1904_(host.date1904()),
      workLimit_(kWorkLimit + kWorkPerFormula * results.size()) {
    for (int s = 0; s < host.sheetCount(); ++s) {
        rowCounts_.push_back(host.rowCount(s));
        columnCounts_.push_back(host.columnCount(s));
        maxRows_ = std::max(maxRows_, rowCounts_.back());
        maxColumns_ = std::max(maxColumns_, columnCounts_.back());
    }
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    now_ = DateSerial::fromDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec, date1904_);
}

void Context::setCell(int sheet, int row, int column, bool arrayMode) {
    sheet_ = sheet;
    row_ = row;
    column_ = column;
    arrayMode_ = arrayMode;
}

int Context::findSheet(const std::string& name) {
    auto it = sheets_.find(name);
    if (it != sheets_.end()) return it->second;
    int index = host_.findSheet(name);
    sheets_.emplace(name, index);
    return index;
}

Value Context::valueOf(const CellInput& in) {
    switch (in.kind) {
    case CellInput::Kind::Absent: return {};
    case CellInput::Kind::Constant: return in.value;
    case CellInput::Kind::Formula: break;
    }
    std::uint32_t id = in.formula;
    if (id >= results_.size()) return Value::ofError(ErrorValue::Ref);
    switch (states_[id]) {
    case FormulaState::Done: return results_[id];
    case FormulaState::Visiting: return Value::ofError(kCycleError);
    case FormulaState::Pending: missing_.push_back(id); return {};
    }
    return {};
}

Value Context::cellValue(int sheet, int row, int column) {
    if (sheet < 0 || sheet >= static_cast<int>(rowCounts_.size()) || row >= rowCounts_[sheet] ||
        column >= columnCounts_[sheet])
        return {};
    spend(1);
    return valueOf(host_.cell(sheet, row, column));
}

int Context::usedRows(const Area& a) const {
    return std::max(0, std::min(a.row1 + 1, rowCounts_[a.sheet]) - a.row0);
}

int Context::usedColumns(const Area& a) const {
    return std::max(0, std::min(a.column1 + 1, columnCounts_[a.sheet]) - a.column0);
}

void Context::forEach(const Area& a, const std::function<void(int, int, const Value&)>& fn) {
    int rows = usedRows(a), columns = usedColumns(a);
    if (rows == 0 || columns == 0) return;
    host_.forEachCell(a.sheet, a.row0, a.column0, a.row0 + rows - 1, a.column0 + columns - 1,
                      [&](int r, int c, const CellInput& in) {
                          if (exhausted()) return;
                          spend(1);
                          if (in.kind == CellInput::Kind::Constant) fn(r, c, in.value);
                          else fn(r, c, valueOf(in));
                      });
}

Value Context::scalar(const Operand& o) {
    switch (o.kind) {
    case Operand::Kind::Scalar: return o.value;
    case Operand::Kind::Missing: return {};
    case Operand::Kind::Matrix:
        if (o.array->cells.empty()) return Value::ofError(ErrorValue::Value);
        return o.array->cells.front();
    case Operand::Kind::Reference: break;
    }
    const Area& a = o.area;
    if (a.row0 == a.row1 && a.column0 == a.column1) return cellValue(a.sheet, a.row0, a.column0);
    if (a.column0 == a.column1 && row_ >= a.row0 && row_ <= a.row1)
        return cellValue(a.sheet, row_, a.column0);
    if (a.row0 == a.row1 && column_ >= a.column0 && column_ <= a.column1)
        return cellValue(a.sheet, a.row0, column_);
    return Value::ofError(ErrorValue::Value);
}

std::shared_ptr<const Array> Context::materialise(const Area& area) {
    Area a = area;
    if (a.size() > kExactArrayCells) {
        a.row1 = std::min(a.row1, std::max(a.row0, maxRows_ - 1));
        a.column1 = std::min(a.column1, std::max(a.column0, maxColumns_ - 1));
        if (a.size() > kMaxArrayCells) return nullptr;
    }
    spend(static_cast<std::uint64_t>(a.size()));
    if (exhausted()) return nullptr;
    auto out = std::make_shared<Array>();
    out->rows = a.rows();
    out->columns = a.columns();
    out->cells.resize(static_cast<std::size_t>(a.size()));
    forEach(a, [&](int r, int c, const Value& v) {
        out->cells[static_cast<std::size_t>(r - a.row0) * out->columns + (c - a.column0)] = v;
    });
    return out;
}

}  // namespace vantrel::workbook::formula

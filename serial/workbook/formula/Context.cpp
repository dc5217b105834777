#include "serial/workbook/formula/Context.h"

#include <algorithm>
#include <ctime>

#include "common/platform/LocalTime.h"
#include "serial/workbook/formula/DateSerial.h"

namespace vantrel::workbook::formula {
namespace {
// An array built from a reference keeps the reference's shape up to this many cells; a larger
// one is cut to the rows and columns that exist somewhere in the workbook.
constexpr long long kExactArrayCells = 1'000'000;
const RegionalSettings kDefaultSettings;
}  // namespace

const Program* NameTable::find(const std::string& name, int sheet) const {
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    auto it = byName.find(key);
    if (it == byName.end()) return nullptr;
    auto local = it->second.sheets.find(sheet);
    if (local != it->second.sheets.end()) return local->second.get();
    return it->second.workbook.get();
}

Context::Context(const Host& host, const std::vector<Value>& results,
                 const std::vector<FormulaState>& states, std::uint64_t budget,
                 const RegionalSettings* settings)
    : host_(host),
      results_(results),
      states_(states),
      date1904_(host.date1904()),
      budget_(budget),
      settings_(settings ? settings : &kDefaultSettings) {
    for (int s = 0; s < host.sheetCount(); ++s) {
        rowCounts_.push_back(host.rowCount(s));
        columnCounts_.push_back(host.columnCount(s));
        maxRows_ = std::max(maxRows_, rowCounts_.back());
        maxColumns_ = std::max(maxColumns_, columnCounts_.back());
    }
    const std::tm local = platform::localTime(std::time(nullptr));
    now_ = DateSerial::fromDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec, date1904_);
}

void Context::setCell(int sheet, int row, int column, bool arrayMode) {
    sheet_ = sheet;
    row_ = row;
    column_ = column;
    arrayMode_ = arrayMode;
    cycle_ = false;
}

int Context::findSheet(const std::string& name) {
    auto it = sheets_.find(name);
    if (it != sheets_.end()) return it->second;
    int index = host_.findSheet(name);
    sheets_.emplace(name, index);
    return index;
}

Context::Read Context::read(const CellInput& in, Value& out) {
    switch (in.kind) {
        case CellInput::Kind::Absent:
            out = Value();
            return Read::Clean;
        case CellInput::Kind::Constant:
            out = in.value;
            return Read::Clean;
        case CellInput::Kind::Formula:
            break;
    }
    std::uint32_t id = in.formula;
    if (id >= results_.size()) {
        out = Value::ofError(ErrorValue::Ref);
        return Read::Clean;
    }
    switch (states_[id]) {
        case FormulaState::Done:
            // A formula without a result (one that names an empty cell) reads as 0.
            if (results_[id].type == Value::Type::None)
                out = Value::ofNumber(0);
            else
                out = results_[id];
            return Read::Clean;
        case FormulaState::Visiting:
            out = Value::ofError(kCycleError);
            cycle_ = true;
            return Read::Cycle;
        case FormulaState::Pending:
            missing_.push_back(id);
            out = Value();
            return Read::Waiting;
    }
    return Read::Clean;
}

Value Context::valueOf(const CellInput& in) {
    Value v;
    read(in, v);
    return v;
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
                          spend(1);
                          if (in.kind == CellInput::Kind::Constant)
                              fn(r, c, in.value);
                          else
                              fn(r, c, valueOf(in));
                      });
}

void Context::forEachInput(const Area& a,
                           const std::function<void(int, int, const CellInput&)>& fn) {
    int rows = usedRows(a), columns = usedColumns(a);
    if (rows == 0 || columns == 0) return;
    host_.forEachCell(a.sheet, a.row0, a.column0, a.row0 + rows - 1, a.column0 + columns - 1,
                      [&](int r, int c, const CellInput& in) {
                          spend(1);
                          fn(r, c, in);
                      });
}

Value Context::scalar(const Operand& o) {
    switch (o.kind) {
        case Operand::Kind::Scalar:
            return o.value;
        case Operand::Kind::Missing:
            return {};
        case Operand::Kind::Matrix:
            if (o.array->cells.empty()) return Value::ofError(ErrorValue::Value);
            return o.array->cells.front();
        case Operand::Kind::Union:
            return Value::ofError(ErrorValue::Value);
        case Operand::Kind::Reference:
            break;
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
        if (a.size() > kMaxArrayCells)
            throw LimitReached{"a formula needs an array larger than the reader allows"};
    }
    spend(static_cast<std::uint64_t>(a.size()));
    auto out = std::make_shared<Array>();
    out->rows = a.rows();
    out->columns = a.columns();
    out->cells.resize(static_cast<std::size_t>(a.size()));
    forEach(a, [&](int r, int c, const Value& v) {
        out->cells[static_cast<std::size_t>(r - a.row0) * out->columns + (c - a.column0)] = v;
    });
    return out;
}

Line* Context::line(const Area& a, bool vertical, int length) {
    if (a.sheet < 0 || a.sheet >= static_cast<int>(rowCounts_.size())) return nullptr;
    int fixed = vertical ? a.column0 : a.row0;
    int start = vertical ? a.row0 : a.column0;
    int used = vertical ? rowCounts_[a.sheet] - start : columnCounts_[a.sheet] - start;
    int want = std::max(0, std::min(length, used));
    Line* l = cache_.line(a.sheet, vertical, fixed, start);
    if (!l) return nullptr;
    int have = l->size();
    if (have >= want) return l;
    if (!cache_.reserve(static_cast<std::size_t>(want - have))) return nullptr;
    // Read the missing stretch; every formula in it not computed yet is noted, and the line
    // grows only up to the first cell that was not read cleanly.
    int stop = want;
    std::vector<Value> fresh(static_cast<std::size_t>(want - have));
    auto visit = [&](int r, int c, const CellInput& in) {
        int i = (vertical ? r : c) - start;
        Value v;
        if (read(in, v) != Read::Clean) stop = std::min(stop, i);
        fresh[static_cast<std::size_t>(i - have)] = std::move(v);
    };
    spend(static_cast<std::uint64_t>(want - have));
    if (vertical)
        host_.forEachCell(a.sheet, start + have, fixed, start + want - 1, fixed, visit);
    else
        host_.forEachCell(a.sheet, fixed, start + have, fixed, start + want - 1, visit);
    for (int i = have; i < stop; ++i)
        l->values.push_back(std::move(fresh[static_cast<std::size_t>(i - have)]));
    return stop == want ? l : nullptr;
}

RunningTotals* Context::totals(const Area& a) {
    if (a.sheet < 0 || a.sheet >= static_cast<int>(rowCounts_.size())) return nullptr;
    int rows = usedRows(a);
    RunningTotals* t = cache_.totals(a.sheet, a.row0, a.column0, a.column1);
    if (!t) return nullptr;
    int have = static_cast<int>(t->rows.size());
    if (have >= rows) return t;
    if (!cache_.reserve(static_cast<std::size_t>(rows - have) * 2)) return nullptr;
    int columns = usedColumns(a);
    spend(static_cast<std::uint64_t>(rows - have));
    // Rows are added whole; the first row with a cell not read cleanly ends the growth.
    int stop = rows;
    std::vector<Totals> fresh(static_cast<std::size_t>(rows - have));
    int errorRow = -1;
    ErrorValue error = ErrorValue::Null;
    if (columns > 0) {
        host_.forEachCell(a.sheet, a.row0 + have, a.column0, a.row0 + rows - 1,
                          a.column0 + columns - 1, [&](int r, int, const CellInput& in) {
                              int i = r - a.row0;
                              spend(1);
                              Value v;
                              // Past the first unclean cell only formulas are read, so that
                              // every one not computed yet is noted.
                              if (i >= stop && in.kind != CellInput::Kind::Formula) return;
                              if (read(in, v) != Read::Clean) stop = std::min(stop, i);
                              if (i >= stop) return;
                              Totals& x = fresh[static_cast<std::size_t>(i - have)];
                              if (v.type != Value::Type::None) ++x.countA;
                              if (v.type == Value::Type::Number) {
                                  x.min = x.count == 0 ? v.number : std::min(x.min, v.number);
                                  x.max = x.count == 0 ? v.number : std::max(x.max, v.number);
                                  x.sum += v.number;
                                  ++x.count;
                              } else if (v.type == Value::Type::Error && errorRow < 0) {
                                  errorRow = i;
                                  error = v.error;
                              }
                          });
    }
    if (errorRow >= stop) errorRow = -1;
    // Each row's own totals become running ones, summed in row order as a walk would.
    for (int i = have; i < stop; ++i) {
        const Totals& own = fresh[static_cast<std::size_t>(i - have)];
        Totals x = t->rows.empty() ? Totals{} : t->rows.back();
        if (own.count > 0) {
            x.min = x.count == 0 ? own.min : std::min(x.min, own.min);
            x.max = x.count == 0 ? own.max : std::max(x.max, own.max);
        }
        x.sum += own.sum;
        x.count += own.count;
        x.countA += own.countA;
        t->rows.push_back(x);
    }
    if (t->errorRow < 0 && errorRow >= 0) {
        t->errorRow = errorRow;
        t->error = error;
    }
    return stop == rows ? t : nullptr;
}

}  // namespace vantrel::workbook::formula

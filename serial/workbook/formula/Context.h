#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "serial/workbook/formula/Engine.h"
#include "serial/workbook/formula/Operand.h"
#include "serial/workbook/formula/RangeCache.h"

namespace vantrel::workbook::formula {

struct Program;

// The defined names of a workbook: by upper-case name, the formula for the whole workbook and
// those for single sheets.
struct NameTable {
    struct Definitions {
        std::shared_ptr<const Program> workbook;
        std::unordered_map<int, std::shared_ptr<const Program>> sheets;
    };
    std::unordered_map<std::string, Definitions> byName;
    // The formula a name stands for in a formula on `sheet`: the sheet's own, else the
    // workbook's; nullptr when there is none.
    const Program* find(const std::string& name, int sheet) const;
};

// Where a formula stands in one evaluation pass.
enum class FormulaState : std::uint8_t { Pending, Visiting, Done };

// What one formula's evaluation reads: cells of the host, results of other formulas, and
// the position of the formula itself.
//
// A formula result not computed yet reads as blank and is noted in missing(); the engine then
// computes those first and evaluates the reader again. A formula still being visited is an
// ancestor of the reader, so reading it closes a cycle and gives kCycleError.
class Context {
  public:
    static constexpr ErrorValue kCycleError = ErrorValue::Ref;
    // The work one evaluation pass may do, counted in cells read, values indexed, array
    // elements built, instructions run and bytes of text produced: walking cells and building
    // arrays take some 30 ns a unit, so this is about ten seconds of computing, far above what
    // any genuine workbook needs (the benchmark's sheets of 100 000 lookups use under 1 %).
    // Past it the pass stops with LimitReached; nothing is left half computed.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static constexpr std::uint64_t kWorkBudget = 350'000'000;
#else
    // Sanitised, instrumented fuzzing builds run this code some forty times slower; the same
    // budget, scaled down, keeps a pass well within the fuzzer's timeout.
    static constexpr std::uint64_t kWorkBudget = 2'500'000;
#endif
    // The largest array a reference may become.
    static constexpr long long kMaxArrayCells = 4'000'000;

    // Thrown when a pass cannot go on: the reason, for the message.
    struct LimitReached {
        const char* reason;
    };

    // How a cell read went: a value, a formula not computed yet, or one that closes a cycle.
    enum class Read : std::uint8_t { Clean, Waiting, Cycle };

    Context(const Host& host, const std::vector<Value>& results,
            const std::vector<FormulaState>& states, std::uint64_t budget = kWorkBudget,
            const RegionalSettings* settings = nullptr);

    const Host& host() const { return host_; }
    // The formula being evaluated.
    void setCell(int sheet, int row, int column, bool arrayMode);
    int sheet() const { return sheet_; }
    int row() const { return row_; }
    int column() const { return column_; }
    // True in an array formula, and inside an argument that takes an array.
    bool arrayMode() const { return arrayMode_ || forcedArray_; }
    bool arrayFormula() const { return arrayMode_; }
    void setForcedArray(bool on) { forcedArray_ = on; }
    bool date1904() const { return date1904_; }
    double now() const { return now_; }  // local time as a serial number
    const RegionalSettings& settings() const { return *settings_; }
    std::vector<std::uint32_t>& missing() { return missing_; }
    // True once the formula running has read a result not computed yet: what it computes now
    // is thrown away, so it may stop early.
    bool waiting() const { return !missing_.empty(); }
    // True once the formula running has read a result that closes a cycle.
    bool sawCycle() const { return cycle_; }
    void spend(std::uint64_t units) {
        work_ += units;
        if (work_ > budget_)
            throw LimitReached{"its formulas need more work than the reader allows"};
    }
    std::uint64_t work() const { return work_; }

    int findSheet(const std::string& name);

    Value cellValue(int sheet, int row, int column);
    Value valueOf(const CellInput& in);
    Read read(const CellInput& in, Value& out);
    // Calls fn for every existing cell of the area as the host holds it, in row-major order.
    void forEachInput(const Area& a, const std::function<void(int, int, const CellInput&)>& fn);
    // True for a cell whose formula calls SUBTOTAL.
    bool isSubtotal(const CellInput& in) const {
        return in.kind == CellInput::Kind::Formula && in.formula < subtotals_.size() &&
               subtotals_[in.formula];
    }
    void setSubtotals(std::vector<bool> subtotals) { subtotals_ = std::move(subtotals); }
    // Calls fn for every existing cell of the area, in row-major order.
    void forEach(const Area& a, const std::function<void(int, int, const Value&)>& fn);
    // Number of rows of the area worth visiting: those up to the sheet's last existing row.
    int usedRows(const Area& a) const;
    int usedColumns(const Area& a) const;

    // The value an operand gives where one value is expected: a reference by implicit
    // intersection with the formula's row or column, an array by its first element.
    Value scalar(const Operand& o);
    // A reference as an array of its values (a very large one is cut to the used part of
    // the workbook; one larger than kMaxArrayCells even then stops the pass).
    std::shared_ptr<const Array> materialise(const Area& a);

    // The shared cache of a one-column (or one-row) area, holding at least its first `length`
    // cells (or all up to the sheet's last row); nullptr when the area is to be walked instead:
    // at its first use, when the caches are full, or when a cell of it is a formula not
    // computed yet (then noted in missing()) or one that closes a cycle.
    Line* line(const Area& a, bool vertical, int length);
    // Running totals of the area's columns from its first row, computed at least through its
    // last row (or the sheet's last); nullptr when the area is to be walked instead.
    RunningTotals* totals(const Area& a);

    RangeCache& cache() { return cache_; }
    void setNames(const NameTable* names) { names_ = names; }
    const Program* name(const std::string& name, int sheet) const {
        return names_ ? names_->find(name, sheet) : nullptr;
    }
    // Names used inside names: deeper than this gives #NAME? (a name defined by itself).
    static constexpr int kMaxNameDepth = 32;
    int& nameDepth() { return nameDepth_; }

  private:
    const Host& host_;
    const std::vector<Value>& results_;
    const std::vector<FormulaState>& states_;
    std::vector<std::uint32_t> missing_;
    bool cycle_ = false;
    std::unordered_map<std::string, int> sheets_;
    int sheet_ = 0, row_ = 0, column_ = 0;
    bool arrayMode_ = false, forcedArray_ = false;
    bool date1904_ = false;
    double now_ = 0;
    std::uint64_t work_ = 0, budget_;
    const RegionalSettings* settings_;
    std::vector<int> rowCounts_, columnCounts_;  // per sheet, read once per pass
    int maxRows_ = 0, maxColumns_ = 0;           // over all sheets
    RangeCache cache_;
    std::vector<bool> subtotals_;
    const NameTable* names_ = nullptr;
    int nameDepth_ = 0;
};

}  // namespace vantrel::workbook::formula

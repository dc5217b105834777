#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "serial/workbook/formula/Engine.h"
#include "serial/workbook/formula/Operand.h"

namespace vantrel::workbook::formula {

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
    // The work one evaluation pass may do, counted in cells read, array elements built,
    // instructions run and bytes of text produced: kWorkLimit plus kWorkPerFormula for each
    // formula, so that work in proportion to the workbook is always done. Past it, the formula
    // running stops and every formula still to compute gives kBudgetError, so that no workbook
    // (a column of formulas each summing the whole column, say) keeps the reader busy for long
    // or fills memory with results.
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    static constexpr std::uint64_t kWorkLimit = 10'000'000;
    static constexpr std::uint64_t kWorkPerFormula = 64;
#else
    // Sanitised, instrumented fuzzing builds run this code some forty times slower; the same
    // limit, scaled down, keeps a pass well within the fuzzer's timeout.
    static constexpr std::uint64_t kWorkLimit = 250'000;
    static constexpr std::uint64_t kWorkPerFormula = 2;
#endif
    static constexpr ErrorValue kBudgetError = ErrorValue::Num;

    Context(const Host& host, const std::vector<Value>& results,
            const std::vector<FormulaState>& states);

    const Host& host() const { return host_; }
    // The formula being evaluated.
    void setCell(int sheet, int row, int column, bool arrayMode);
    int sheet() const { return sheet_; }
    int row() const { return row_; }
    int column() const { return column_; }
    bool arrayMode() const { return arrayMode_; }
    bool date1904() const { return date1904_; }
    double now() const { return now_; }  // local time as a serial number
    std::vector<std::uint32_t>& missing() { return missing_; }
    void spend(std::uint64_t units) { work_ += units; }
    bool exhausted() const { return work_ > workLimit_; }

    int findSheet(const std::string& name);

    Value cellValue(int sheet, int row, int column);
    Value valueOf(const CellInput& in);
    // Calls fn for every existing cell of the area, in row-major order.
    void forEach(const Area& a, const std::function<void(int, int, const Value&)>& fn);
    // Number of rows of the area worth visiting: those up to the sheet's last existing row.
    int usedRows(const Area& a) const;
    int usedColumns(const Area& a) const;

    // The value an operand gives where one value is expected: a reference by implicit
    // intersection with the formula's row or column, an array by its first element.
    Value scalar(const Operand& o);
    // A reference as an array of its values (a very large one is cut to the used part of
    // the workbook); nullptr when even that is too large.
    std::shared_ptr<const Array> materialise(const Area& a);

private:
    const Host& host_;
    const std::vector<Value>& results_;
    const std::vector<FormulaState>& states_;
    std::vector<std::uint32_t> missing_;
    std::unordered_map<std::string, int> sheets_;
    int sheet_ = 0, row_ = 0, column_ = 0;
    bool arrayMode_ = false;
    bool date1904_ = false;
    double now_ = 0;
    std::uint64_t work_ = 0, workLimit_ = kWorkLimit;
    std::vector<int> rowCounts_, columnCounts_;  // per sheet, read once per pass
    int maxRows_ = 0, maxColumns_ = 0;  // over all sheets
};

}  // namespace vantrel::workbook::formula

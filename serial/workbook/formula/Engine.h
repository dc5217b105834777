#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "common/RegionalSettings.h"
#include "serial/workbook/Value.h"

namespace vantrel::workbook::formula {

// What the engine sees of a cell.
struct CellInput {
    enum class Kind : std::uint8_t { Absent, Constant, Formula };
    Kind kind = Kind::Absent;
    Value value;                // Constant (Type::None for a blank cell)
    std::uint32_t formula = 0;  // Formula: the id returned by Engine::add*
};

// The workbook as the engine reads it. Rows and columns count from 0.
class Host {
  public:
    virtual ~Host() = default;
    virtual int sheetCount() const = 0;
    // Index of the sheet with this name compared without regard to case, or -1.
    virtual int findSheet(std::string_view name) const = 0;
    virtual std::string sheetName(int sheet) const = 0;
    // Last existing row + 1 and last existing column + 1 of a sheet.
    virtual int rowCount(int sheet) const = 0;
    virtual int columnCount(int sheet) const = 0;
    virtual CellInput cell(int sheet, int row, int column) const = 0;
    // Calls fn for every existing cell inside the rectangle (inclusive bounds, clipped by the
    // caller's choice to the sheet), in row-major order.
    virtual void forEachCell(
        int sheet, int row0, int column0, int row1, int column1,
        const std::function<void(int row, int column, const CellInput&)>& fn) const = 0;
    virtual bool date1904() const = 0;
    // Whether a row is hidden (SUBTOTAL's 101 to 111 leave hidden rows out).
    virtual bool rowHidden(int sheet, int row) const {
        (void)sheet, (void)row;
        return false;
    }
};

// Thrown by Engine::evaluateAll when a workbook's formulas need more work or memory than any
// genuine workbook does. The message names the sheet and the cell being computed; the results
// of the pass are not to be shown.
class WorkLimitError : public vantrel::Error {
  public:
    WorkLimitError(const std::string& message, int sheet, int row, int column)
        : vantrel::Error(message), sheet(sheet), row(row), column(column) {}
    int sheet, row, column;
};

// Parses, stores and computes the formulas of one workbook. A formula is registered once
// per cell while loading; results are computed by evaluateAll() after loading and again
// after edits. Evaluation never recurses without bound: deep chains and cycles give an
// error value instead of overflowing the stack or hanging. A pass does all the work its
// formulas need, up to a fixed budget far above any genuine workbook's; past it, it throws
// WorkLimitError.
class Engine {
  public:
    Engine();
    ~Engine();
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
    Engine(const Engine&);  // a copy computes the same results (a workbook is copied whole)
    Engine& operator=(const Engine&);

    // Registers the formula text (without the leading "=") of the cell at (sheet, row, column).
    // A text that does not parse still registers: its result is "#NAME?" (or another error).
    std::uint32_t add(int sheet, int row, int column, std::string_view text);
    // A cell of a shared formula group: the master's formula, with its relative references
    // moved by the offset from the master's cell to this one.
    std::uint32_t addShared(int sheet, int row, int column, std::uint32_t master);
    // An array formula anchored at (row, column); the anchor shows the first element.
    std::uint32_t addArray(int sheet, int row, int column, std::string_view text);

    // Defines a name for the whole workbook (sheet -1) or for one sheet, as the formula text
    // (without "=") it stands for; a relative reference in it counts from A1 to the cell that
    // uses the name. A later definition of the same name and scope replaces the earlier one.
    void defineName(std::string_view name, int sheet, std::string_view text);
    // The names, regional settings and work budget of another engine (for one rebuilt from
    // the same workbook).
    void copyDefinitions(const Engine& other);

    // The formula as its cell shows it, without the leading "=" (shared ones moved).
    std::string text(std::uint32_t id) const;
    // Computes every registered formula. Throws WorkLimitError when the formulas need more
    // work than the budget of a pass; the results are then incomplete.
    void evaluateAll(const Host& host);
    // The computed result: Type::None before evaluateAll, and for a formula without result
    // (one that gives an empty cell, such as =Z99), which other formulas read as 0.
    const Value& result(std::uint32_t id) const;

    // The regional settings VALUE, TEXT, DATEVALUE and the conversions between numbers and
    // text follow (the decimal separator, the short date format); the defaults until set.
    void setRegionalSettings(const RegionalSettings& settings);
    const RegionalSettings& regionalSettings() const;

    // The work a pass may do, in the units of Context::kWorkBudget (which it is unless set).
    void setWorkBudget(std::uint64_t units);
    // The work the last pass did.
    std::uint64_t workDone() const;

    std::size_t size() const;
    void clear();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::workbook::formula

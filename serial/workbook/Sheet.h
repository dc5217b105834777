#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "serial/workbook/PagedArray.h"

namespace vantrel::workbook {

// The last row and column a sheet can hold (1048576 rows, columns A..XFD).
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// One stored cell: 16 bytes, no heap object. The payload is a double (Number), a string id
// (Text), 0/1 (Boolean), an ErrorValue (Error) or a formula id (Formula, ArrayFormula).
struct Cell {
    enum class Type : std::uint8_t { Blank, Number, Text, Boolean, Error, Formula, ArrayFormula };
    std::uint16_t column = 0;
    Type type = Type::Blank;
    std::uint8_t reserved = 0;
    std::uint32_t style = 0;
    std::uint64_t payload = 0;

    double number() const {
        double d;
        std::memcpy(&d, &payload, sizeof d);
        return d;
    }
    void setNumber(double d) { std::memcpy(&payload, &d, sizeof d); }
    std::uint32_t id() const { return static_cast<std::uint32_t>(payload); }
    bool isFormula() const { return type == Type::Formula || type == Type::ArrayFormula; }
};
static_assert(sizeof(Cell) == 16);

// One existing row: its index, where its cells start, and its own height and flags.
struct Row {
    std::uint32_t index = 0;
    std::uint32_t firstCell = 0;
    float height = 0;  // points, when hasHeight
    bool hasHeight = false;
    bool hidden = false;
    // The height was set by hand (customHeight): the row keeps it whatever its cells hold.
    bool customHeight = false;
    std::uint32_t style = 0;  // the style of its cells that do not exist (0: the default)
};
static_assert(sizeof(Row) == 20);

// A col element's range (0-based, inclusive) with its width and flags.
struct ColumnRange {
    int first = 0;
    int last = 0;
    double width = 0;
    bool hasWidth = false;
    bool hidden = false;
    std::uint32_t style = 0;  // the style of its cells that do not exist (0: the default)
};

// A rectangle of cells (0-based, inclusive), such as a merged range.
struct CellRange {
    int row0 = 0, column0 = 0, row1 = 0, column1 = 0;
};

// A sheet: its name and view settings and a sparse table kept as the existing rows in
// increasing order plus one array of their cells, each row's cells in increasing column order.
class Sheet {
  public:
    std::string name;
    bool visible = true;
    bool tabSelected = false;
    bool showFormulas = false;
    bool isProtected = false;
    double defaultColumnWidth = 8.43;
    double defaultRowHeight = 15;
    std::vector<ColumnRange> columns;  // in increasing order, not overlapping
    std::vector<CellRange> merged;     // merged ranges of two cells or more, as listed
    int frozenRows = 0;                // rows and columns the sheet view keeps in place
    int frozenColumns = 0;
    std::uint32_t defaultColumnStyle = 0;  // of a col element reaching the last column
    int columnCount = 0;                   // last existing column + 1

    std::vector<Row> rows;
    PagedArray<Cell> cells;

    int rowCount() const { return rows.empty() ? 0 : static_cast<int>(rows.back().index) + 1; }
    // Position of the row with this index in rows, or -1 when it does not exist.
    int findRow(int row) const;
    // The cells of rows[pos]: [begin, end) in cells.
    std::size_t rowBegin(std::size_t pos) const { return rows[pos].firstCell; }
    std::size_t rowEnd(std::size_t pos) const {
        return pos + 1 < rows.size() ? rows[pos + 1].firstCell : cells.size();
    }
    // Position of the cell in cells, or -1.
    std::int64_t findCell(int row, int column) const;
    // The col element covering column, or nullptr.
    const ColumnRange* columnRange(int column) const;
};

}  // namespace vantrel::workbook

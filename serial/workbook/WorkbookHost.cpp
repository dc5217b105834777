/*
 * Answers the formula engine's questions about the workbook it holds in book_: sheet count, lookup
 * by name, sizes, hidden rows, the date system, and cells as formula::CellInput. As a friend of
 * Workbook it reads findCell and strings_ directly. input turns each stored cell into what the
 * engine takes: a formula by its id, anything else as a constant Value. cell and forEachCell both
 * go through input.
 */
#include "serial/workbook/WorkbookHost.h"

#include <algorithm>

#include "serial/workbook/Workbook.h"

namespace vantrel::workbook {

int WorkbookHost::sheetCount() const { return book_.sheetCount(); }

// Matches names case-insensitively for ASCII letters only, so "sheet1" finds "Sheet1". Other bytes
// must be equal. Returns the first match in sheet order, or -1 when none matches.
int WorkbookHost::findSheet(std::string_view name) const {
    auto fold = [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    };
    for (int s = 0; s < book_.sheetCount(); ++s) {
        const std::string& n = book_.sheetName(s);
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i) same = fold(n[i]) == fold(name[i]);
        if (same) return s;
    }
    return -1;
}

std::string WorkbookHost::sheetName(int sheet) const { return book_.sheetName(sheet); }
bool WorkbookHost::rowHidden(int sheet, int row) const { return book_.rowHidden(sheet, row); }

int WorkbookHost::rowCount(int sheet) const { return book_.rowCount(sheet); }
int WorkbookHost::columnCount(int sheet) const { return book_.columnCount(sheet); }
bool WorkbookHost::date1904() const { return book_.date1904(); }

// Formula and array-formula cells return early with their id. Every other type leaves the switch
// as a constant; a blank one keeps a default Value.
formula::CellInput WorkbookHost::input(const Cell& c) const {
    formula::CellInput in;
    switch (c.type) {
        case Cell::Type::Formula:
        case Cell::Type::ArrayFormula:
            in.kind = formula::CellInput::Kind::Formula;
            in.formula = c.id();
            return in;
        case Cell::Type::Blank:
            break;
        case Cell::Type::Number:
            in.value = Value::ofNumber(c.number());
            break;
        case Cell::Type::Text:
            in.value = Value::ofText(std::string(book_.strings_.get(c.id())));
            break;
        case Cell::Type::Boolean:
            in.value = Value::ofBoolean(c.payload != 0);
            break;
        case Cell::Type::Error:
            // Any payload above 6 is clamped to 6 before the cast.
            in.value =
                Value::ofError(static_cast<ErrorValue>(std::min<std::uint64_t>(c.payload, 6)));
            break;
    }
    in.kind = formula::CellInput::Kind::Constant;
    return in;
}

formula::CellInput WorkbookHost::cell(int sheet, int row, int column) const {
    const Cell* c = book_.findCell(sheet, row, column);
    // An absent cell gives a default CellInput.
    if (!c) return {};
    return input(*c);
}

// Calls fn only for stored cells inside the inclusive rectangle, row by row and left to right. An
// inverted range calls nothing.
void WorkbookHost::forEachCell(
    int sheet, int row0, int column0, int row1, int column1,
    const std::function<void(int, int, const formula::CellInput&)>& fn) const {
    const Sheet& sh = book_.sheet(sheet);
    if (row0 > row1 || column0 > column1) return;
    // Assumes the rows are sorted by index.
    auto it = std::lower_bound(sh.rows.begin(), sh.rows.end(), row0,
                               [](const Row& r, int v) { return static_cast<int>(r.index) < v; });
    for (std::size_t p = static_cast<std::size_t>(it - sh.rows.begin()); p < sh.rows.size(); ++p) {
        int row = static_cast<int>(sh.rows[p].index);
        if (row > row1) break;
        // The row's first cell at or after column0, by bisection: a narrow area of a wide
        // sheet costs no scan of the cells to its left.
        std::size_t lo = sh.rowBegin(p), hi = sh.rowEnd(p);
        // For cells at columns 0, 3 and 7 with column0 = 2 and column1 = 5, lo lands on 3. The
        // loop below visits column 3 and stops at 7.
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (sh.cells[mid].column < column0)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (std::size_t k = lo; k < sh.rowEnd(p); ++k) {
            const Cell& c = sh.cells[k];
            if (c.column > column1) break;
            fn(row, c.column, input(c));
        }
    }
}

}  // namespace vantrel::workbook

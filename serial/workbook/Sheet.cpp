/*
 * Finds rows, cells and column ranges of a sheet by binary search. This relies on rows sorted by
 * index, each row's cells sorted by column, and column ranges sorted by their last column. Each
 * lookup returns -1 or nullptr when nothing matches.
 */
#include "serial/workbook/Sheet.h"

#include <algorithm>

namespace vantrel::workbook {

int Sheet::findRow(int row) const {
    // Row indices are unsigned, so a negative row would wrap in the cast and is rejected first.
    if (row < 0) return -1;
    auto it = std::lower_bound(rows.begin(), rows.end(), static_cast<std::uint32_t>(row),
                               [](const Row& r, std::uint32_t v) { return r.index < v; });
    if (it == rows.end() || it->index != static_cast<std::uint32_t>(row)) return -1;
    return static_cast<int>(it - rows.begin());
}

std::int64_t Sheet::findCell(int row, int column) const {
    int pos = findRow(row);
    if (pos < 0 || column < 0) return -1;
    // The row's cells lie in [rowBegin(pos), rowEnd(pos)) of the flat cells array.
    std::size_t lo = rowBegin(pos), hi = rowEnd(pos);
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (cells[mid].column < column)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < rowEnd(pos) && cells[lo].column == column) return static_cast<std::int64_t>(lo);
    return -1;
}

const ColumnRange* Sheet::columnRange(int column) const {
    auto it = std::lower_bound(columns.begin(), columns.end(), column,
                               [](const ColumnRange& r, int c) { return r.last < c; });
    // it is the first range ending at or after column; when it starts after column, the column
    // falls in a gap.
    if (it == columns.end() || it->first > column) return nullptr;
    return &*it;
}

}  // namespace vantrel::workbook

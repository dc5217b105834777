/*
 * Keeps one flag per result row, so a selection follows its rows through sorting, filtering and
 * grouping, and every display index coming in is turned into a result row through
 * rows_->displayItem and rows_->rowAt. selected_ is indexed by those result rows without a bounds
 * check, so reset must first have sized it to the bound result's row count. Each method that
 * changes flags ends in changed(), which drops the cached count so count() counts again. The
 * anchor is a display index kept for Range clicks, and copied, copiedRows and text decide what a
 * copy takes and lay it out as tab-separated lines.
 */
#include "controls/grid/GridSelection.h"

#include <algorithm>

namespace vantrel::grid {

namespace {

// Tabs and line breaks inside a value would break the tab-separated layout.
QString flatten(QString s) {
    for (QChar& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

void GridSelection::reset(int rowCount) {
    // A negative count is clamped to 0, so the vector is never asked for a negative size.
    selected_.assign(static_cast<std::size_t>(std::max(0, rowCount)), false);
    // Gives back the capacity of a larger earlier result, so memoryBytes reports the current
    // result only.
    selected_.shrink_to_fit();
    changed();
}

bool GridSelection::isSelected(int row) const {
    // Out-of-range rows, including -1, read as unselected instead of indexing past the vector.
    return row >= 0 && row < static_cast<int>(selected_.size()) && selected_[row];
}

int GridSelection::count() const {
    // Counted lazily and cached in the mutable count_: with 3 of 10 flags set, this returns 3
    // until the next changed() sets count_ back to -1.
    if (count_ < 0) count_ = static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
    return count_;
}

void GridSelection::clear() {
    std::fill(selected_.begin(), selected_.end(), false);
    changed();
}

void GridSelection::selectAll() {
    // Walks the positions that pass the filters and maps each one to its result row. Rows that are
    // filtered out keep whatever flag they had.
    for (int p = 0; p < rows_->rowCount(); ++p) selected_[rows_->rowAt(p)] = true;
    changed();
}

int GridSelection::rowOf(int displayIndex) const {
    if (displayIndex < 0 || displayIndex >= rows_->displayCount()) return -1;
    const GridRows::Item it = rows_->displayItem(displayIndex);
    // A group row stands for no single result row, so it gives -1.
    return it.group ? -1 : rows_->rowAt(it.index);
}

void GridSelection::selectOnly(int displayIndex) {
    std::fill(selected_.begin(), selected_.end(), false);
    // All flags are cleared first, so a group row or an out-of-range index leaves nothing
    // selected.
    if (const int row = rowOf(displayIndex); row >= 0) selected_[row] = true;
    changed();
}

void GridSelection::selectRange(int fromDisplay, int toDisplay) {
    // The ends may come in either order: 7 and 3 become 3 to 7.
    if (fromDisplay > toDisplay) std::swap(fromDisplay, toDisplay);
    // Clamped to 0 below and to displayCount above, so an anchor of -1 or an end past the last row
    // only trims the range.
    for (int i = std::max(0, fromDisplay); i <= toDisplay && i < rows_->displayCount(); ++i) {
        const GridRows::Item it = rows_->displayItem(i);
        if (it.group) {
            const GridRows::Group& g = rows_->group(it.index);
            // An expanded group's rows have display items of their own, so the range reaches them,
            // or leaves them out, by itself.
            if (!g.expanded)
                for (int p = g.first; p < g.first + g.count; ++p) selected_[rows_->rowAt(p)] = true;
        } else {
            selected_[rows_->rowAt(it.index)] = true;
        }
    }
    changed();
}

void GridSelection::setDisplayRowSelected(int displayIndex, bool select) {
    if (displayIndex < 0 || displayIndex >= rows_->displayCount()) return;
    const GridRows::Item it = rows_->displayItem(displayIndex);
    if (it.group) {
        const GridRows::Group& g = rows_->group(it.index);
        // Unlike selectRange, this sets a group's rows whether or not the group is expanded.
        for (int p = g.first; p < g.first + g.count; ++p) selected_[rows_->rowAt(p)] = select;
    } else {
        selected_[rows_->rowAt(it.index)] = select;
    }
    changed();
}

void GridSelection::select(int displayIndex, int current, Mode mode) {
    switch (mode) {
        case Mode::Range:
            // With no anchor, the range starts at the current row: anchor -1, current 4 and a
            // click on 9 select 4 through 9. The anchor is kept afterwards, so further Shift
            // clicks extend from the same row.
            if (anchor_ < 0) anchor_ = current >= 0 ? current : displayIndex;
            // A Range replaces the selection instead of adding to it.
            std::fill(selected_.begin(), selected_.end(), false);
            selectRange(anchor_, displayIndex);
            break;
        case Mode::Toggle:
            // On a group row nothing is toggled, but the anchor still moves there.
            if (const int row = rowOf(displayIndex); row >= 0) selected_[row] = !selected_[row];
            anchor_ = displayIndex;
            break;
        case Mode::Only:
            selectOnly(displayIndex);
            anchor_ = displayIndex;
            break;
    }
    changed();
}

GridSelection::Copied GridSelection::copied(int currentDisplay, int focusedColumn) const {
    // With two or more rows selected, rows are copied whatever column has focus.
    if (count() > 1 || currentDisplay < 0) return Copied::Rows;
    if (rows_->displayItem(currentDisplay).group) return Copied::GroupRow;
    return focusedColumn >= 0 ? Copied::Cell : Copied::Rows;
}

std::vector<int> GridSelection::copiedRows(int currentRow) const {
    std::vector<int> picked;
    // Positions give display order, so selected rows hidden by a filter are left out of the copy.
    for (int p = 0; p < rows_->rowCount(); ++p)
        if (selected_[rows_->rowAt(p)]) picked.push_back(rows_->rowAt(p));
    if (picked.empty() && currentRow >= 0) picked.push_back(currentRow);
    return picked;
}

QString GridSelection::text(int currentRow, const std::vector<int>& columns,
                            const std::function<QString(int column)>& heading,
                            const std::function<QString(int row, int column)>& cellText) const {
    const std::vector<int> picked = copiedRows(currentRow);
    // No rows gives an empty string, without even a heading line.
    if (picked.empty()) return {};
    QString out;
    for (std::size_t i = 0; i < columns.size(); ++i)
        out += (i ? "\t" : "") + flatten(heading(columns[i]));
    out += '\n';
    for (int row : picked) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            out += (i ? "\t" : "") + flatten(cellText(row, columns[i]));
        out += '\n';
    }
    return out;
}

}  // namespace vantrel::grid

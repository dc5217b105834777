#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

#include "controls/grid/GridRows.h"

namespace vantrel::grid {

// The selected rows of a grid view, kept by result row so that sorting, filtering and grouping
// leave them selected; the anchor a Shift selection reaches from; and what a copy takes. Plain
// C++ over the view's rows: it reads GridRows and never changes them. The view tells it of a new
// result (reset) and repaints and signals after a change.
class GridSelection {
  public:
    // How a click or a movement picks rows: alone, a range from the anchor (Shift), or one row
    // added or taken out (Ctrl).
    enum class Mode { Only, Range, Toggle };
    // What Ctrl+C copies.
    enum class Copied { Rows, GroupRow, Cell };

    explicit GridSelection(const GridRows& rows) : rows_(&rows) {}

    // A new result of rowCount rows (0: none): nothing selected.
    void reset(int rowCount);
    // Rows are selected by their number in the result, 0 .. rowCount-1.
    bool isSelected(int row) const;
    // The selected rows, counted once after each change.
    int count() const;

    void clear();
    // Every row that passes the filters.
    void selectAll();
    // Only the data row shown at a display index (nothing for a group row).
    void selectOnly(int displayIndex);
    // Adds the display rows from one index to the other, both included, in either order; a
    // collapsed group row adds the rows it hides (an expanded one adds none: its rows are shown).
    void selectRange(int fromDisplay, int toDisplay);
    // Adds a display row to the selection or takes it out (a group row: all its rows).
    void setDisplayRowSelected(int displayIndex, bool select);
    // A click or key on a display row while `current` is the current one: Only selects that row
    // alone, Range the rows from the anchor to it (the anchor taken from the current row when
    // there is none), Toggle adds it or takes it out. Only and Toggle move the anchor there.
    void select(int displayIndex, int current, Mode mode);

    // The display index a Shift selection reaches from; -1 for none.
    int anchor() const { return anchor_; }
    void setAnchor(int displayIndex) { anchor_ = displayIndex; }

    // What Ctrl+C takes with the current display row and the focused column (-1: none): the
    // rows when several are selected or none is current; else the group row's text, the focused
    // cell, or the current row when no cell is focused.
    Copied copied(int currentDisplay, int focusedColumn) const;
    // The rows a copy takes, by result row: those selected, in display order, among the rows
    // that pass the filters; when none is, the current one (-1: none).
    std::vector<int> copiedRows(int currentRow) const;
    // The copied rows as tab-separated text: a line of the columns' headings, then one line a
    // row; tabs and line breaks inside a text become spaces. Empty when no row is copied.
    QString text(int currentRow, const std::vector<int>& columns,
                 const std::function<QString(int column)>& heading,
                 const std::function<QString(int row, int column)>& cellText) const;

    // Bytes held (one bit a result row).
    std::size_t memoryBytes() const { return selected_.capacity() / 8; }

  private:
    void changed() { count_ = -1; }
    int rowOf(int displayIndex) const;

    const GridRows* rows_;
    std::vector<bool> selected_;  // by result row
    int anchor_ = -1;
    mutable int count_ = -1;  // -1: count again
};

}  // namespace vantrel::grid

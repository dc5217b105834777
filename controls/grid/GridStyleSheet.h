#pragma once

#include <QColor>
#include <QFont>
#include <optional>

namespace vantrel::grid {

// One style of the grid: a background colour, a text colour and a font; an unset part leaves
// the grid's default.
struct GridStyle {
    QColor color;               // background; invalid = default
    QColor textColor;           // invalid = default
    std::optional<QFont> font;  // unset = the grid's font
};

// The fourteen styles of a table view, one per element.
struct GridStyleSheet {
    GridStyle background;   // the area below the last row
    GridStyle content;      // cells
    GridStyle contentEven;  // cells of even rows (the first row is row 0)
    GridStyle contentOdd;   // cells of odd rows
    GridStyle filterBox;    // the bar describing the active filter
    GridStyle incSearch;    // text found by incremental search
    GridStyle footer;       // the footer bar
    GridStyle group;        // group rows
    GridStyle groupByBox;   // the box headers are dragged into
    GridStyle header;       // column headers
    GridStyle inactive;     // the selection while the grid has no focus
    GridStyle indicator;    // the indicator column
    GridStyle preview;      // preview lines
    GridStyle selection;    // selected rows while the grid has focus
};

}  // namespace vantrel::grid

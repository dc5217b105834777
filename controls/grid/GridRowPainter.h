#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <utility>
#include <vector>

#include "controls/grid/TextFold.h"

class QPainter;

namespace vantrel::grid {

class GridTableView;

// Paints the rows of a grid view as its style sheet says: a data row's cells (alternating
// colours, the selection, check boxes, numbers to the right, texts cut with an ellipsis, the
// focused cell), a group row (its expand button and text), the indicator cell with the current
// row's arrow, and the highlights of the find panel's matches and of the text typed for
// incremental search. It reads the view, its rows, selection and searches, and holds nothing.
class GridRowPainter {
  public:
    explicit GridRowPainter(const GridTableView& view) : view_(view) {}

    // The viewport: the rows from the first one scrolled to, or "<No data to display>".
    void paint(QPainter& p) const;
    // One display row at the height y of the viewport.
    void paintRow(QPainter& p, int y, int displayIndex) const;

    // The width a column's cells need to show the widest of their texts over all the rows
    // shown (not only those on screen), margins included; 0 without rows or values.
    int textWidth(int column) const;
    // The whole text of the cell or group row at a point of the viewport when it is cut short;
    // empty otherwise.
    QString toolTip(QPoint pos) const;

    // The colours of a data row at a data position (even and odd rows differ), selected or
    // not, in a view that has the focus or not.
    struct Colors {
        QColor background, text;
    };
    Colors dataRowColors(int position, bool selected, bool focused) const;
    Colors groupRowColors(bool current, bool focused) const;
    // Where a text is highlighted in a shown text: every match (or, prefixOnly, only one at
    // its start), as (start, length) in the shown text.
    static std::vector<std::pair<qsizetype, qsizetype>> highlights(const QString& shown,
                                                                   const FoldedText& text,
                                                                   bool prefixOnly);

  private:
    void paintDataRow(QPainter& p, int y, int position, bool current) const;
    void paintGroupRow(QPainter& p, int y, int group, int level, bool current) const;
    void paintHighlights(QPainter& p, const QRect& textRect, const QString& shown, int align,
                         const FoldedText& text, bool prefixOnly) const;

    const GridTableView& view_;
};

}  // namespace vantrel::grid

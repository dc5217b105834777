#pragma once

#include <QStyledItemDelegate>

#include "serial/workbook/Workbook.h"

namespace vantrel::spreadsheet {

// Paints the cells of the spreadsheet view, each value as its number format writes it. A
// number in general form that is wider than its cell is written shorter, as spreadsheet
// programs do (fewer decimals, then scientific notation, then "#" across the cell), a number
// its format writes is "#" across the cell, never cut; texts are cut at the cell's right
// edge. The tooltip of a cell whose painted text is not its cell text gives the cell text.
class SheetItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Space kept between a cell's text and its left and right edges: a column's width counts
    // its characters plus 5 pixels, 2 on either side and 1 for the grid line, as spreadsheet
    // programs lay out a column (the item view's style keeps 3 on either side, in which a date
    // of a column at the default width would not fit).
    // A number wider than the space inside them takes the margins too, up to the cell's
    // edges, as it does in spreadsheet programs, before it is written shorter.
    static constexpr int textMargin = 2;

    // The text the cell at index shows in option's rectangle.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    // The cell's borders, each inside the cell's edge (the grid line lies outside it).
    static void paintBorders(QPainter* painter, const QRect& rect, const workbook::CellStyle& cell);
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vantrel::spreadsheet

#pragma once

#include <QStyledItemDelegate>
#include <utility>
#include <vector>

#include "serial/workbook/Workbook.h"

class QTableView;

namespace vantrel::spreadsheet {

// Paints the cells of the spreadsheet view, each value as its number format writes it. A
// number in general form that is wider than its cell is written shorter, as spreadsheet
// programs do (fewer decimals, then scientific notation, then "#" across the cell), a number
// its format writes is "#" across the cell, never cut. A text wider than its cell that is
// not wrapped reaches over the empty cells beside it, as in spreadsheet programs: those
// after it when it leans left (a text in general alignment does), those before it when it
// leans right, up to the first cell holding a value, a merged range, the sheet's edge or the
// line of frozen columns; it is cut there, and a text with a neighbour holding a value is
// cut at its own cell's edge. A centred or justified text stays in its cell. The tooltip of
// a cell whose painted text is not its cell text gives the cell text.
//
// A text that reaches past its cell is not painted with the cell: the delegate notes the
// cell (takeSpills) and the view paints it once its cells are painted (paintSpill), so that
// the cells it covers do not paint over it.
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

    // The columns first..last that the cell's text covers in view, its own included, when it
    // reaches past its cell; false when it stays inside (option as initStyleOption gives it).
    bool spillColumns(const QTableView* view, const QStyleOptionViewItem& option,
                      const QModelIndex& index, int* first, int* last) const;
    // The same for the cell as view shows it.
    bool spillColumns(const QTableView* view, const QModelIndex& index, int* first,
                      int* last) const;
    // The cells (row, column) whose text reaches past them, noted while painting since the
    // last call.
    std::vector<std::pair<int, int>> takeSpills() { return std::exchange(spills_, {}); }
    // Paints the cell's text across the cells it covers, over the grid lines between them;
    // nothing for a text that stays in its cell.
    void paintSpill(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    const QTableView* view) const;

  protected:
    // The cell's borders, each inside the cell's edge (the grid line lies outside it).
    static void paintBorders(QPainter* painter, const QRect& rect, const workbook::CellStyle& cell);
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    // Paints text inside rect's margins and the cell's indent, cut at rect's edges; a number
    // too wide for the margins takes them (see initStyleOption).
    static void paintText(QPainter* painter, const QStyleOptionViewItem& option,
                          const workbook::CellStyle& cell, const QString& text, const QRect& rect,
                          bool number);
    mutable std::vector<std::pair<int, int>> spills_;
};

}  // namespace vantrel::spreadsheet

#pragma once

#include <QStyledItemDelegate>

namespace vantrel::spreadsheet {

// Paints the cells of the spreadsheet view. A number whose text is wider than its cell is
// written shorter, as spreadsheet programs do (fewer decimals, then scientific notation,
// then "#" across the cell), never cut; texts are cut at the cell's right edge. The tooltip
// of a number written shorter is its full text.
class SheetItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text the cell at index shows in option's rectangle.
    QString shownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vantrel::spreadsheet

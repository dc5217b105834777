#include "controls/spreadsheet/SheetTableView.h"

#include <QKeyEvent>

#include "controls/spreadsheet/SheetItemDelegate.h"

namespace vantrel::spreadsheet {

SheetTableView::SheetTableView(QWidget* parent) : QTableView(parent) {
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectItems);
    setWordWrap(false);
    // A text wider than its cell is cut at the cell's edge, as in any spreadsheet, not
    // shortened with an ellipsis.
    setTextElideMode(Qt::ElideNone);
    setCornerButtonEnabled(true);
    // Smooth in both directions: the headers keep only the sizes that differ from the
    // default, so a pixel offset is found quickly also on a sheet of a million rows.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setItemDelegate(new SheetItemDelegate(this));
}

QModelIndex SheetTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveEnd && (modifiers & Qt::ControlModifier) && lastUsed_ && model()) {
        // The last used cell, or the nearest one before it that is not hidden.
        const QModelIndex last = lastUsed_();
        int row = last.isValid() ? last.row() : 0, column = last.isValid() ? last.column() : 0;
        while (row > 0 && isRowHidden(row)) --row;
        while (column > 0 && isColumnHidden(column)) --column;
        return model()->index(row, column);
    }
    return QTableView::moveCursor(action, modifiers);
}

void SheetTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    emit resized();
}

bool SheetTableView::wouldEdit(EditTrigger trigger, QEvent* event) const {
    if (trigger == AllEditTriggers) return true;  // an editor asked for by the program
    if (state() == EditingState || !(editTriggers() & trigger)) return false;
    if (trigger == AnyKeyPressed) {
        auto* key = event && event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)
                                                               : nullptr;
        if (!key || key->text().isEmpty() || !key->text().at(0).isPrint()) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    }
    return true;
}

bool SheetTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (index.isValid() && guard_ && wouldEdit(trigger, event) && !guard_(index)) return false;
    return QTableView::edit(index, trigger, event);
}

void SheetTableView::keyPressEvent(QKeyEvent* event) {
    if (state() != EditingState) {
        if (event->matches(QKeySequence::Copy)) {
            emit copyRequested();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            emit pasteRequested();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
            emit clearRequested();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

}  // namespace vantrel::spreadsheet

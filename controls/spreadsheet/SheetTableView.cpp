#include "controls/spreadsheet/SheetTableView.h"

#include <QGuiApplication>
#include <QKeyEvent>

#include "controls/spreadsheet/SheetItemDelegate.h"

namespace vantrel::spreadsheet {

namespace {

// The sheet step a key asks for: 0 for none.
int sheetStep(const QKeyEvent* event, bool* wrap) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    if ((mods & ~Qt::ShiftModifier) != Qt::ControlModifier) return 0;
    switch (event->key()) {
        case Qt::Key_Tab:
            *wrap = true;
            return shift ? -1 : 1;
        case Qt::Key_Backtab:  // Shift+Tab as the window system reports it
            *wrap = true;
            return -1;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            if (shift) return 0;
            *wrap = false;
            return event->key() == Qt::Key_PageDown ? 1 : -1;
        default:
            return 0;
    }
}

}  // namespace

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
    // Tab leaves the grid for the window's next control instead of moving the current cell.
    setTabKeyNavigation(false);
}

void SheetTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The editor took Tab or Shift+Tab and has already handed its text over: the editor closes
    // and the key does what it does outside an editor, instead of opening the next cell.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
            emit sheetStepRequested(next ? 1 : -1, true);
        else
            focusNextPrevChild(next);
        return;
    }
    QTableView::closeEditor(editor, hint);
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
        auto* key =
            event && event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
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
        bool wrap = false;
        if (const int step = sheetStep(event, &wrap)) {
            emit sheetStepRequested(step, wrap);
            return;
        }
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

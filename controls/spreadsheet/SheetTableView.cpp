#include "controls/spreadsheet/SheetTableView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "controls/spreadsheet/SheetItemDelegate.h"
#include "controls/spreadsheet/SpreadsheetModel.h"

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

// The line that marks where the panes are frozen.
constexpr QRgb kFreezeLine = 0xFF505050;

// Scrolls bar so that the span start..end (content pixels) shows in the part of a page past
// the frozen pixels at its start; a span starting in the frozen part leaves bar as it is.
void scrollSpanIntoView(QScrollBar* bar, int start, int end, int frozen, int page,
                        QAbstractItemView::ScrollHint hint) {
    if (start < frozen) return;
    const int v = bar->value(), band = std::max(page - frozen, 1);
    int wanted = v;
    switch (hint) {
        case QAbstractItemView::PositionAtTop:
            wanted = start - frozen;
            break;
        case QAbstractItemView::PositionAtBottom:
            wanted = end - page;
            break;
        case QAbstractItemView::PositionAtCenter:
            wanted = (start + end) / 2 - frozen - band / 2;
            break;
        default:
            if (start < v + frozen || end - start > band)
                wanted = start - frozen;
            else if (end > v + page)
                wanted = end - page;
            break;
    }
    bar->setValue(wanted);
}

// Sizes of from's sections that differ from to's default, given to to; with limit >= 0 only
// those before limit.
void copySections(const QHeaderView* from, QHeaderView* to, int limit) {
    const int count = limit >= 0 ? std::min(limit, from->count()) : from->count();
    for (int i = 0; i < count; ++i) {
        const int size = from->isSectionHidden(i) ? 0 : from->sectionSize(i);
        if (size != to->sectionSize(i)) to->resizeSection(i, size);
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

SheetTableView::SheetTableView(SheetTableView* owner, bool showsRowNumbers, bool showsColumnLetters)
    : SheetTableView(owner) {
    owner_ = owner;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keys stay with the view the pane lies over; a click gives it the focus.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(owner);
    setAutoScroll(false);
    setEditTriggers(owner->editTriggers());
    setSelectionMode(owner->selectionMode());
    setShowGrid(owner->showGrid());
    setCornerButtonEnabled(owner->isCornerButtonEnabled());
    // A right click on a pane asks for the menu of the view it lies over, at the same point.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, owner, [this, owner](const QPoint& pos) {
        emit owner->customContextMenuRequested(
            owner->viewport()->mapFromGlobal(viewport()->mapToGlobal(pos)));
    });
    setModel(owner->model());
    setSelectionModel(owner->selectionModel());
    const std::pair<QHeaderView*, QHeaderView*> headers[] = {
        {owner->horizontalHeader(), horizontalHeader()},
        {owner->verticalHeader(), verticalHeader()}};
    for (const auto& [from, to] : headers) {
        to->setMinimumSectionSize(from->minimumSectionSize());
        to->setHighlightSections(from->highlightSections());
        to->setSectionsClickable(from->sectionsClickable());
        to->setDefaultAlignment(from->defaultAlignment());
        to->setSectionResizeMode(from->sectionResizeMode(0));
        to->setDefaultSectionSize(from->defaultSectionSize());
        // A section resized in the pane is resized in the view it lies over, which tells the
        // panes again.
        connect(to, &QHeaderView::sectionResized, owner,
                [from](int section, int, int size) { from->resizeSection(section, size); });
    }
    horizontalHeader()->setVisible(showsColumnLetters);
    verticalHeader()->setVisible(showsRowNumbers);
}

bool SheetTableView::isEditing() const {
    for (const SheetTableView* pane : {rowPane_, columnPane_, cornerPane_})
        if (pane && pane->isEditing()) return true;
    return state() == EditingState;
}

void SheetTableView::setFrozen(int rows, int columns) {
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    frozenRows_ = rows;
    frozenColumns_ = columns;
    // Each pane is made anew, from the sizes the view has now.
    delete rowPane_;
    delete columnPane_;
    delete cornerPane_;
    rowPane_ = columnPane_ = cornerPane_ = nullptr;
    if (rows > 0) rowPane_ = new SheetTableView(this, true, false);
    if (columns > 0) columnPane_ = new SheetTableView(this, false, true);
    if (rows > 0 && columns > 0) cornerPane_ = new SheetTableView(this, true, true);
    // Sizes set on this view from now on go to the panes that show the section.
    for (SheetTableView* pane : {rowPane_, columnPane_, cornerPane_}) {
        if (!pane) continue;
        const bool allRows = pane == columnPane_, allColumns = pane == rowPane_;
        copySections(horizontalHeader(), pane->horizontalHeader(), allColumns ? -1 : columns);
        copySections(verticalHeader(), pane->verticalHeader(), allRows ? -1 : rows);
        connect(horizontalHeader(), &QHeaderView::sectionResized, pane,
                [this, pane, allColumns](int section, int, int size) {
                    if (allColumns || section < frozenColumns_)
                        pane->horizontalHeader()->resizeSection(section, size);
                });
        connect(verticalHeader(), &QHeaderView::sectionResized, pane,
                [this, pane, allRows](int section, int, int size) {
                    if (allRows || section < frozenRows_)
                        pane->verticalHeader()->resizeSection(section, size);
                });
        pane->show();
    }
    if (cornerPane_) cornerPane_->raise();
    layoutPanes();
}

int SheetTableView::frozenHeight() const {
    const QHeaderView* header = verticalHeader();
    const int rows = std::min(frozenRows_, header->count());
    if (rows <= 0) return 0;
    const int height = rows < header->count() ? header->sectionPosition(rows) : header->length();
    return std::min(height, viewport()->height());
}

int SheetTableView::frozenWidth() const {
    const QHeaderView* header = horizontalHeader();
    const int columns = std::min(frozenColumns_, header->count());
    if (columns <= 0) return 0;
    const int width =
        columns < header->count() ? header->sectionPosition(columns) : header->length();
    return std::min(width, viewport()->width());
}

void SheetTableView::syncPaneDefaults() {
    for (SheetTableView* pane : {rowPane_, columnPane_, cornerPane_}) {
        if (!pane) continue;
        pane->horizontalHeader()->setDefaultSectionSize(horizontalHeader()->defaultSectionSize());
        pane->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    }
}

void SheetTableView::clearMerged() {
    clearSpans();
    for (SheetTableView* pane : {rowPane_, columnPane_, cornerPane_})
        if (pane) pane->clearSpans();
}

void SheetTableView::addMerged(int row, int column, int rowCount, int columnCount) {
    setSpan(row, column, rowCount, columnCount);
    const bool inRows = row < frozenRows_, inColumns = column < frozenColumns_;
    if (rowPane_ && inRows) rowPane_->setSpan(row, column, rowCount, columnCount);
    if (columnPane_ && inColumns) columnPane_->setSpan(row, column, rowCount, columnCount);
    if (cornerPane_ && inRows && inColumns)
        cornerPane_->setSpan(row, column, rowCount, columnCount);
}

void SheetTableView::setSectionResizeMode(QHeaderView::ResizeMode mode) {
    for (SheetTableView* view : {this, rowPane_, columnPane_, cornerPane_}) {
        if (!view) continue;
        view->horizontalHeader()->setSectionResizeMode(mode);
        view->verticalHeader()->setSectionResizeMode(mode);
    }
}

void SheetTableView::updateGeometries() {
    QTableView::updateGeometries();
    if (!owner_) layoutPanes();
}

void SheetTableView::layoutPanes() {
    if (!rowPane_ && !columnPane_) return;
    const QRect area = viewport()->geometry();
    const int frame = frameWidth();
    const int numbers = area.left() - frame, letters = area.top() - frame;
    const int height = frozenHeight(), width = frozenWidth();
    if (rowPane_) {
        rowPane_->verticalHeader()->setFixedWidth(numbers);
        rowPane_->setGeometry(frame, area.top(), numbers + area.width(), height);
        rowPane_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    }
    if (columnPane_) {
        columnPane_->horizontalHeader()->setFixedHeight(letters);
        columnPane_->setGeometry(area.left(), frame, width, letters + area.height());
        columnPane_->verticalScrollBar()->setValue(verticalScrollBar()->value());
    }
    if (cornerPane_) {
        cornerPane_->verticalHeader()->setFixedWidth(numbers);
        cornerPane_->horizontalHeader()->setFixedHeight(letters);
        cornerPane_->setGeometry(frame, frame, numbers + width, letters + height);
    }
}

void SheetTableView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (rowPane_ && dx) rowPane_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    if (columnPane_ && dy) columnPane_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

SheetTableView* SheetTableView::paneOf(int row, int column) const {
    const bool inRows = row < frozenRows_, inColumns = column < frozenColumns_;
    if (inRows && inColumns) return cornerPane_;
    if (inRows) return rowPane_;
    if (inColumns) return columnPane_;
    return nullptr;
}

void SheetTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (owner_) return;  // a pane scrolls with the view it lies over
    if ((!frozenRows_ && !frozenColumns_) || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    if (isRowHidden(index.row()) || isColumnHidden(index.column())) return;
    // The cell (its merged range) in content pixels, scrolled into the part past the panes.
    const QRect cell = visualRect(index);
    const int top = cell.top() + verticalOffset(), left = cell.left() + horizontalOffset();
    scrollSpanIntoView(verticalScrollBar(), top, top + cell.height(), frozenHeight(),
                       viewport()->height(), hint);
    scrollSpanIntoView(horizontalScrollBar(), left, left + cell.width(), frozenWidth(),
                       viewport()->width(), hint);
}

void SheetTableView::wheelEvent(QWheelEvent* event) {
    // The wheel over a pane scrolls the view it lies over.
    if (owner_)
        QCoreApplication::sendEvent(owner_->viewport(), event);
    else
        QTableView::wheelEvent(event);
}

void SheetTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    paintSpills(event->rect());
    if (!owner_) return;
    // The freeze line along the pane's edges that meet the part that scrolls.
    QPainter painter(viewport());
    painter.setPen(QColor::fromRgba(kFreezeLine));
    const QRect area = viewport()->rect();
    if (this == owner_->rowPane_ || this == owner_->cornerPane_)
        painter.drawLine(area.left(), area.bottom(), area.right(), area.bottom());
    if (this == owner_->columnPane_ || this == owner_->cornerPane_)
        painter.drawLine(area.right(), area.top(), area.right(), area.bottom());
}

void SheetTableView::paintSpills(const QRect& rect) {
    auto* delegate = qobject_cast<SheetItemDelegate*>(itemDelegate());
    const auto* sheet = qobject_cast<const SpreadsheetModel*>(model());
    if (!delegate) return;
    std::vector<std::pair<int, int>> cells = delegate->takeSpills();
    if (!sheet || rect.isEmpty()) return;
    // Besides the texts of the cells painted, one from either side may reach into them.
    const int row0 = rowAt(rect.top()), column0 = columnAt(rect.left());
    if (row0 < 0 || column0 < 0) return;
    int row1 = rowAt(rect.bottom()), column1 = columnAt(rect.right());
    if (row1 < 0) row1 = sheet->rowCount() - 1;
    if (column1 < 0) column1 = sheet->columnCount() - 1;
    for (int r = row0; r <= row1; ++r) {
        if (isRowHidden(r)) continue;
        const int before = sheet->filledColumnBefore(r, column0);
        if (before >= 0) cells.emplace_back(r, before);
        const int after = sheet->filledColumnAfter(r, column1);
        if (after >= 0 && after < sheet->columnCount()) cells.emplace_back(r, after);
    }
    if (cells.empty()) return;
    QPainter painter(viewport());
    for (const auto& [r, c] : cells) {
        if (isColumnHidden(c) || columnWidth(c) <= 0) continue;
        const QModelIndex index = sheet->index(r, c);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        delegate->paintSpill(&painter, option, index, this);
    }
}

void SheetTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The editor took Tab or Shift+Tab and has already handed its text over: the editor closes
    // and the key does what it does outside an editor, instead of opening the next cell.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        SheetTableView* view = owner_ ? owner_ : this;
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
            emit view->sheetStepRequested(next ? 1 : -1, true);
        else
            view->focusNextPrevChild(next);
        return;
    }
    QTableView::closeEditor(editor, hint);
}

QModelIndex SheetTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    if ((action == MovePageDown || action == MovePageUp) && frozenRows_ > 0 && model() &&
        current.isValid() && !(modifiers & Qt::ControlModifier)) {
        // A page is the part past the frozen rows; a cell of that part stays in it going up.
        const int frozen = frozenHeight(), v = verticalOffset();
        const int page = std::max(viewport()->height() - frozen, 1);
        const QRect cell = visualRect(current);
        const int top = cell.top() + v, bottom = cell.bottom() + v;
        int position = 0;
        if (action == MovePageDown)
            position = (bottom < frozen ? bottom : bottom - v) + page + v;
        else if (top > frozen)
            position = std::max(top - page, frozen);
        else
            position = top - page;  // from the first row past the freeze, or from within it

        const QHeaderView* header = verticalHeader();
        int row = position < 0 ? 0 : header->logicalIndexAt(position - header->offset());
        if (row < 0) row = model()->rowCount() - 1;
        while (row > 0 && isRowHidden(row)) --row;
        return model()->index(row, current.column());
    }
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
    if (!owner_) {
        for (const SheetTableView* pane : {rowPane_, columnPane_, cornerPane_})
            if (pane && pane->state() == EditingState) return false;
    }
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
    const auto& guard = owner_ ? owner_->guard_ : guard_;
    const bool opens = index.isValid() && wouldEdit(trigger, event);
    if (opens && guard && !guard(index)) return false;
    // A cell under a pane opens its editor in the pane, where it shows.
    if (opens && !owner_)
        if (SheetTableView* pane = paneOf(index.row(), index.column()))
            return pane->QTableView::edit(index, trigger, event);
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

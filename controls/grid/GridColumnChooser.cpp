/*
 * Lists the columns that its view has hidden and lets the user bring them back. refresh() rebuilds
 * the list when the chooser is made and again on each columnsChanged of the view. Each item keeps
 * its column's index: a double click or Enter unhides that column through the view, and a drag
 * carries the index under GridHeader's column mime type.
 */
#include "controls/grid/GridColumnChooser.h"

#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>

#include "controls/grid/GridHeader.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

GridColumnChooser::GridColumnChooser(GridTableView* view) : QListWidget(view), view_(view) {
    // With the view as parent, Qt::Tool makes the chooser a separate small window tied to the
    // view, not a child painted inside it.
    setWindowFlags(Qt::Tool);
    setObjectName("columnChooser");
    setWindowTitle("Customize");
    setAccessibleName("Column chooser");
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    resize(180, 240);
    connect(this, &QListWidget::itemDoubleClicked, this, &GridColumnChooser::showItem);
    connect(view, &GridTableView::columnsChanged, this, &GridColumnChooser::refresh);
    refresh();
}

void GridColumnChooser::refresh() {
    // clear() deletes every item, so the list never holds a column that is no longer hidden.
    clear();
    for (int c : view_->hiddenColumns()) {
        auto* item = new QListWidgetItem(QString::fromStdString(view_->column(c).fieldName), this);
        // The index is kept in Qt::UserRole because the shown text is only the field name, which
        // another column may share.
        item->setData(Qt::UserRole, c);
    }
}

void GridColumnChooser::showItem(QListWidgetItem* item) {
    if (!item) return;
    view_->setColumnHidden(item->data(Qt::UserRole).toInt(), false);
}

void GridColumnChooser::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        showItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void GridColumnChooser::startDrag(Qt::DropActions) {
    QListWidgetItem* item = currentItem();
    if (!item) return;
    auto* mime = new QMimeData;
    // The payload is the column index written as decimal text.
    mime->setData(GridHeader::kColumnMime, QByteArray::number(item->data(Qt::UserRole).toInt()));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

}  // namespace vantrel::grid

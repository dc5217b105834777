/*
 * Exposes the grid's custom-painted widgets to accessibility clients through Qt's accessibility
 * framework. A factory, installed once, gives the view a table interface, the footer a status-bar
 * interface and the group-by box a grouping interface. The table numbers its children row by row:
 * a header row first, then one row per display row, then the footer. Cell and header interfaces
 * are made as they are asked for, registered with QAccessible, kept by key, and deleted whenever
 * the view reports changed rows or columns or a model change arrives. The functions in the
 * accessible namespace raise reset, focus, selection and selection-within events, and only while
 * accessibility is active.
 */
#include "controls/grid/GridAccessible.h"

#include <QAccessibleActionInterface>
#include <QWindow>

#include "controls/grid/GridFooter.h"
#include "controls/grid/GridGroupByBox.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

namespace {

// A cap on the cells selectedCells() hands out: a million selected rows are told by their
// count, not by millions of cell interfaces.
constexpr int kSelectedCellsListed = 1000;

// The first sort level on the column decides the phrase; the result is empty when the rows are not
// sorted by it.
QString sortText(const GridTableView* view, int logical) {
    for (const SortLevel& s : view->rows().sortLevels())
        if (s.column == logical) return s.descending ? "sorted descending" : "sorted ascending";
    return {};
}

// A cell of the table: a data cell, or a group row's cell, which spans the columns. A group row
// has a cell for each column it is asked for (all read alike, as the one spanning cell) so that
// each names its own column's header: clients read a table's headers through its first row's
// cells, and that row is a group row whenever the rows are grouped.
class GridCellAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
  public:
    // The table is kept non-const because parent() and table() hand it out as non-const. The view
    // is held by QPointer, so once the view is gone the cell reads as invalid.
    GridCellAccessible(const GridTableAccessible* table, int row, int column)
        : table_(const_cast<GridTableAccessible*>(table)),
          view_(table->view()),
          row_(row),
          column_(column) {}

    // Only the display row is checked here; a column past the visible ones is caught by logical()
    // returning -1.
    bool isValid() const override { return view_ && row_ < view_->rows().displayCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return table_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    void setText(QAccessible::Text, const QString&) override {}

    bool isGroup() const { return isValid() && view_->rows().displayItem(row_).group; }
    // The column the cell was made for: its place among the table's children.
    int askedColumn() const { return column_; }
    // Maps the cell's visible position to the view's logical column. For example, visible columns
    // {4, 1, 7} and column_ 2 give 7; a position past the end gives -1.
    int logical() const {
        const std::vector<int> columns = view_->visibleColumns();
        return column_ >= 0 && column_ < static_cast<int>(columns.size()) ? columns[column_] : -1;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
        const GridRows::Item it = view_->rows().displayItem(row_);
        // A group row reads the same group text in whichever column it is asked for, and it has no
        // Value.
        if (it.group) return t == QAccessible::Name ? view_->groupRowText(it.index) : QString();
        const int c = logical();
        if (c < 0) return {};
        // As painted; a check box reads as the regional word for its state.
        return view_->cellText(view_->rows().rowAt(it.index), c);
    }

    QRect rect() const override {
        if (!isValid()) return {};
        // cellRect takes the display row and the logical column in viewport coordinates. An empty
        // rect, meaning the cell is not shown, is passed on as empty rather than mapped to the
        // screen.
        const QRect r = view_->cellRect(row_, logical());
        if (r.isEmpty()) return {};
        return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        const GridRows::Item it = view_->rows().displayItem(row_);
        const bool current = row_ == view_->currentIndex();
        // A group row cannot be in the view's row selection, so it counts as selected and focused
        // only while it is the current row.
        if (it.group) {
            s.expandable = true;
            s.expanded = view_->rows().group(it.index).expanded;
            s.collapsed = !s.expanded;
            s.selected = current;
            s.focused = current && view_->hasFocus();
        } else {
            const int row = view_->rows().rowAt(it.index);
            s.selected = current || view_->isRowSelected(row);
            // Focus marks one cell only: the current row's cell in the focused column, and only
            // while the view has focus.
            s.focused = current && logical() == view_->focusedColumn() && view_->hasFocus();
            if (logical() >= 0 && view_->column(logical()).kind == CellKind::Check) {
                s.checkable = true;
                // A null check cell is unchecked; otherwise the cell is checked only when its raw
                // value is "t".
                s.checked = !view_->rows().isNull(row, logical()) &&
                            view_->rows().value(row, logical()) == "t";
            }
        }
        // An empty rect covers both a cell scrolled out of view and a column that cannot be
        // mapped.
        if (rect().isEmpty()) s.offscreen = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        // Uses the asked column rather than columnIndex(), which is 0 for every cell of a group
        // row.
        QAccessibleInterface* h = table_->headerCell(column_);
        return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    // A group row reports a single cell that starts at column 0 and spans every visible column.
    int columnIndex() const override { return isGroup() ? 0 : column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return isGroup() ? table_->columnCount() : 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return table_; }

    // QAccessibleActionInterface: a cell is made current; a group row opens and closes.
    QStringList actionNames() const override {
        // Press and set-focus both make the row current; only a group row can also be toggled.
        if (isGroup()) return {toggleAction(), pressAction()};
        return {setFocusAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid()) return;
        if (isGroup() && name == toggleAction()) {
            // Opens or closes the group.
            const bool expanded =
                view_->rows().group(view_->rows().displayItem(row_).index).expanded;
            // setGroupExpanded takes the display row, while the group's current state is looked up
            // through the display item's group index.
            view_->setGroupExpanded(row_, !expanded);
        } else if (name == setFocusAction() || name == pressAction()) {
            view_->setCurrentIndex(row_);
            // On a data cell the focused column moves to this cell; on a group row the focused
            // column stays as it was.
            if (!isGroup()) view_->setFocusedColumn(logical());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    GridTableAccessible* table_;
    QPointer<GridTableView> view_;
    int row_, column_;
};

// A column header: its caption, and whether the rows are sorted or filtered by it.
class GridHeaderCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    GridHeaderCellAccessible(const GridTableAccessible* table, int column)
        : table_(const_cast<GridTableAccessible*>(table)), view_(table->view()), column_(column) {}

    // Uses the same visible-to-logical mapping as a data cell; once the view is gone every header
    // reads as -1, and so as invalid.
    int logical() const {
        if (!view_) return -1;
        const std::vector<int> columns = view_->visibleColumns();
        return column_ >= 0 && column_ < static_cast<int>(columns.size()) ? columns[column_] : -1;
    }
    bool isValid() const override { return logical() >= 0; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return table_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override {
        const int c = logical();
        if (c < 0) return {};
        if (t == QAccessible::Name) return QString::fromStdString(view_->column(c).fieldName);
        // Joins the sort and filter notes, for example "sorted ascending, filtered"; the result is
        // empty when neither applies.
        if (t == QAccessible::Description) {
            QStringList parts;
            if (QString sort = sortText(view_, c); !sort.isEmpty()) parts << sort;
            if (view_->rows().filters().contains(c)) parts << "filtered";
            return parts.join(", ");
        }
        return {};
    }
    QRect rect() const override {
        const int c = logical();
        if (c < 0) return {};
        const GridHeader* h = view_->header();
        // The section's place in header viewport coordinates, at the full height of the header,
        // mapped to the screen.
        const QRect r(h->sectionViewportPosition(c), 0, h->sectionSize(c), h->height());
        return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    // A row index of -1 marks a header; indexOfChild relies on this to return the column itself as
    // the child index.
    int rowIndex() const override { return -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return table_; }

  private:
    GridTableAccessible* table_;
    QPointer<GridTableView> view_;
    int column_;
};

// A piece of text inside a custom-painted widget: a footer cell, or a grouping level's button
// in the group-by box.
class GridPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    GridPartAccessible(QAccessibleInterface* parent, QWidget* widget, int index,
                       QAccessible::Role role)
        : parent_(parent), widget_(widget), index_(index), role_(role) {}
    // The part stays valid while its index is below the parent's current child count. For example,
    // a footer that now shows fewer texts, or a grouping level that was removed, turns the part
    // invalid.
    bool isValid() const override { return widget_ && index_ < parent_->childCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return widget_ ? widget_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return role_; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override;
    QRect rect() const override;
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) s.invalid = true;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        // Only buttons, which are the group-by levels, offer an action; footer texts do not.
        return t == QAccessible::ActionInterface && role_ == QAccessible::Button
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QAccessibleInterface* parent_;
    QPointer<QWidget> widget_;
    int index_;
    QAccessible::Role role_;
};

// A custom-painted widget whose children are GridPartAccessible pieces of one role, made as
// they are first asked for and kept (by their registered ids) until forget().
class GridPartsAccessible : public QAccessibleWidget {
  public:
    GridPartsAccessible(QWidget* widget, QAccessible::Role role, QAccessible::Role partRole)
        : QAccessibleWidget(widget, role), partRole_(partRole) {}
    ~GridPartsAccessible() override { forget(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Makes every missing part up to the one asked for, so each part's place in the list
        // equals its child index. For example, asking for child 2 on an empty list makes parts 0,
        // 1 and 2.
        while (parts_.size() <= index) {
            auto* part = new GridPartAccessible(const_cast<GridPartsAccessible*>(this), widget(),
                                                static_cast<int>(parts_.size()), partRole_);
            // The registered id is what is kept. It is used for lookups in child() and
            // indexOfChild() and for deletion in forget().
            parts_ << QAccessible::registerAccessibleInterface(part);
        }
        return QAccessible::accessibleInterface(parts_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < parts_.size(); ++i)
            if (QAccessible::accessibleInterface(parts_[i]) == child) return i;
        return -1;
    }
    // Deletes each registered part through its id. The destructor calls this, so no part is left
    // holding a pointer to this parent.
    void forget() {
        for (QAccessible::Id id : parts_) QAccessible::deleteAccessibleInterface(id);
        parts_.clear();
    }

  private:
    QAccessible::Role partRole_;
    // Mutable because child() is const but fills the list.
    mutable QList<QAccessible::Id> parts_;
};

// The footer: a status bar read as shown, its name the texts of its non-empty cells, which are
// its children.
class GridFooterAccessible : public GridPartsAccessible {
  public:
    explicit GridFooterAccessible(GridFooter* footer)
        : GridPartsAccessible(footer, QAccessible::StatusBar, QAccessible::StaticText) {}
    GridFooter* footer() const { return static_cast<GridFooter*>(widget()); }
    // Read from the footer on each call, so the name and the child count follow what the footer
    // shows right now.
    QStringList cells() const { return footer()->shownTexts(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return cells().join(", ");
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(cells().size()); }
};

// The group-by box: its hint while empty, else one button per grouping level (pressing one
// reverses the level's order).
class GridGroupByBoxAccessible : public GridPartsAccessible {
  public:
    explicit GridGroupByBoxAccessible(GridGroupByBox* box)
        : GridPartsAccessible(box, QAccessible::Grouping, QAccessible::Button) {}
    GridGroupByBox* box() const { return static_cast<GridGroupByBox*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Group by box");
        // The hint is given as the description only while there are no grouping levels.
        if (t == QAccessible::Description && childCount() == 0) return GridGroupByBox::kHint;
        return QAccessibleWidget::text(t);
    }
    int childCount() const override {
        return static_cast<int>(box()->view()->rows().groupLevels().size());
    }
};

QString GridPartAccessible::text(QAccessible::Text t) const {
    if (!isValid() || t != QAccessible::Name) return {};
    if (qobject_cast<GridFooter*>(widget_)) {
        // The parent is the footer interface that made this part; it is cast back to reach the
        // shown texts. The index check covers a footer that has changed since the validity check.
        const QStringList cells = static_cast<GridFooterAccessible*>(parent_)->cells();
        return index_ < cells.size() ? cells[index_] : QString();
    }
    if (auto* box = qobject_cast<GridGroupByBox*>(widget_)) {
        // isValid has already checked index_ against the child count, which is the number of
        // grouping levels, so the index is in range.
        const SortLevel& level = box->view()->rows().groupLevels()[index_];
        return QString::fromStdString(box->view()->column(level.column).fieldName) +
               (level.descending ? ", descending" : ", ascending");
    }
    return {};
}

QRect GridPartAccessible::rect() const {
    if (!isValid()) return {};
    if (auto* box = qobject_cast<GridGroupByBox*>(widget_)) {
        // A group-by level reports its own rectangle; a footer text reports the whole footer
        // widget.
        const QRect r = box->levelRect(index_);
        return QRect(box->mapToGlobal(r.topLeft()), r.size());
    }
    return QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
}

void GridPartAccessible::doAction(const QString& name) {
    if (!isValid() || name != pressAction()) return;
    // Pressing a level reverses its direction; pressing a footer part does nothing.
    if (auto* box = qobject_cast<GridGroupByBox*>(widget_))
        box->view()->toggleGroupDirection(index_);
}

// makeCell and makeHeader share one signature so that cached() can take either; makeHeader ignores
// the row.
QAccessibleInterface* makeCell(const GridTableAccessible* table, int row, int column) {
    return new GridCellAccessible(table, row, column);
}

QAccessibleInterface* makeHeader(const GridTableAccessible* table, int, int column) {
    return new GridHeaderCellAccessible(table, column);
}

// Widgets are matched by their qualified class name. Any other widget gets nullptr, which leaves
// it to other factories and Qt's defaults.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("vantrel::grid::GridTableView"))
        return new GridTableAccessible(static_cast<GridTableView*>(object));
    if (className == QLatin1String("vantrel::grid::GridFooter"))
        return new GridFooterAccessible(static_cast<GridFooter*>(object));
    if (className == QLatin1String("vantrel::grid::GridGroupByBox"))
        return new GridGroupByBoxAccessible(static_cast<GridGroupByBox*>(object));
    return nullptr;
}

}  // namespace

// ---- the table ----

GridTableAccessible::GridTableAccessible(GridTableView* view)
    : QAccessibleWidget(view, QAccessible::Table) {
    // Cells stand for a place in the rows as shown: new rows, sorting, filtering, grouping or
    // columns moved make them new.
    rowsChanged_ =
        QObject::connect(view, &GridTableView::rowsChanged, view, [this] { forgetCells(); });
    // Both connections use the view as context, so they end with the view. They are also stored so
    // that the destructor can cut them if the interface goes first.
    columnsChanged_ =
        QObject::connect(view, &GridTableView::columnsChanged, view, [this] { forgetCells(); });
}

// Disconnects before dropping the cells, so that no lambda holding this can run on a destroyed
// table.
GridTableAccessible::~GridTableAccessible() {
    QObject::disconnect(rowsChanged_);
    QObject::disconnect(columnsChanged_);
    forgetCells();
}

GridTableView* GridTableAccessible::view() const { return static_cast<GridTableView*>(widget()); }

QAccessible::State GridTableAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.multiSelectable = true;
    s.extSelectable = true;
    return s;
}

// "Rows" is the fallback name while the widget has no accessible name of its own.
QString GridTableAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return QStringLiteral("Rows");
    return QAccessibleWidget::text(t);
}

int GridTableAccessible::columnCount() const {
    return static_cast<int>(view()->visibleColumns().size());
}

int GridTableAccessible::rowCount() const { return view()->rows().displayCount(); }

int GridTableAccessible::childCount() const {
    const int columns = columnCount();
    // For example, 3 visible columns, 10 display rows and a shown footer give 3 × 11 + 1 = 34
    // children.
    return columns * (rowCount() + 1) + (view()->isFooterVisible() ? 1 : 0);
}

int GridTableAccessible::cellIndex(int row, int column) const {
    // Skips the header row: with 3 columns, row 0 column 2 is child 5.
    return (row + 1) * columnCount() + column;
}

QAccessibleInterface* GridTableAccessible::child(int index) const {
    const int columns = columnCount();
    if (index < 0 || columns == 0) return nullptr;
    if (index < columns) return headerCell(index);
    // The inverse of cellIndex: with 3 columns, child 5 is row 0, column 2.
    const int row = index / columns - 1, column = index % columns;
    if (row < rowCount()) return cellAt(row, column);
    // Only the index just past the last cell can be the footer, and only while the footer is
    // shown.
    if (index == columns * (rowCount() + 1) && view()->isFooterVisible())
        return QAccessible::queryAccessibleInterface(view()->footer());
    return nullptr;
}

int GridTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child) return -1;
    // The footer is recognised by its widget, since it is not a table cell; it gets the same index
    // that child() maps to it.
    if (child->object() && child->object() == view()->footer())
        return columnCount() * (rowCount() + 1);
    if (child->parent() != this) return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    if (!cell) return -1;
    // A header reports row -1, so its child index is simply its column.
    if (cell->rowIndex() < 0) return cell->columnIndex();
    // A group row's cells all report column 0, so the asked column is used. This gives each
    // spanning cell the same index that child() hands it out under.
    if (auto* c = dynamic_cast<const GridCellAccessible*>(child))
        return cellIndex(c->rowIndex(), c->askedColumn());
    return cellIndex(cell->rowIndex(), cell->columnIndex());
}

QAccessibleInterface* GridTableAccessible::cached(
    qint64 key, QAccessibleInterface* (*make)(const GridTableAccessible*, int, int), int row,
    int column) const {
    // The stored id can fail to resolve if the interface was deleted elsewhere. In that case a new
    // interface is made and registered under the same key.
    if (auto it = cells_.constFind(key); it != cells_.constEnd())
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it)) return iface;
    QAccessibleInterface* iface = make(this, row, column);
    cells_.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

QAccessibleInterface* GridTableAccessible::cellAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
    // The row goes above 16 bits and the column into the low 16. For example, row 2 column 5 gives
    // 131072 + 5 = 131077.
    return cached((qint64(row) << 16) | column, makeCell, row, column);
}

QAccessibleInterface* GridTableAccessible::headerCell(int column) const {
    if (column < 0 || column >= columnCount()) return nullptr;
    // Header keys are negative (column 0 gives -1), so they never meet cell keys, which are 0 or
    // more.
    return cached(-(qint64(column) + 1), makeHeader, -1, column);
}

QAccessibleInterface* GridTableAccessible::summary() const {
    return view()->isFooterVisible() ? QAccessible::queryAccessibleInterface(view()->footer())
                                     : nullptr;
}

QString GridTableAccessible::columnDescription(int column) const {
    QAccessibleInterface* h = headerCell(column);
    return h ? h->text(QAccessible::Name) : QString();
}

// Checks the header's viewport first, then the rows' viewport, then the footer, all from one
// screen point.
QAccessibleInterface* GridTableAccessible::childAt(int x, int y) const {
    GridTableView* v = view();
    const QPoint header = v->header()->viewport()->mapFromGlobal(QPoint(x, y));
    if (v->header()->viewport()->rect().contains(header)) {
        const std::vector<int> columns = v->visibleColumns();
        // Turns the header's logical column into a visible position; a hidden column, or no column
        // at all, gives nullptr.
        const int logical = v->header()->logicalIndexAt(header.x());
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == logical) return headerCell(static_cast<int>(i));
        return nullptr;
    }
    const QPoint p = v->viewport()->mapFromGlobal(QPoint(x, y));
    if (!v->viewport()->rect().contains(p)) {
        if (v->isFooterVisible() &&
            v->footer()->geometry().contains(v->mapFromGlobal(QPoint(x, y))))
            return QAccessible::queryAccessibleInterface(v->footer());
        return nullptr;
    }
    // Gives -1 when the point lies below the last display row.
    const int row = v->displayIndexAt(p.y());
    if (row < 0) return nullptr;
    const std::vector<int> columns = v->visibleColumns();
    const int logical = v->columnAt(p.x());
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == logical) return cellAt(row, static_cast<int>(i));
    // A point outside every visible column still hits a group row, since that row spans them all;
    // it answers with the group row's column-0 cell.
    return v->rows().displayItem(row).group ? cellAt(row, 0) : nullptr;
}

QAccessibleInterface* GridTableAccessible::focusChild() const {
    GridTableView* v = view();
    if (v->currentIndex() < 0) return nullptr;
    const std::vector<int> columns = v->visibleColumns();
    // Column 0 is used when the focused column is not among the visible ones.
    int column = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == v->focusedColumn()) column = static_cast<int>(i);
    if (v->rows().displayItem(v->currentIndex()).group) column = 0;  // as the focus events say
    return cellAt(v->currentIndex(), column);
}

void* GridTableAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

bool GridTableAccessible::isRowSelected(int row) const {
    GridTableView* v = view();
    if (row < 0 || row >= rowCount()) return false;
    // The current row counts as selected even with no selection. Group rows are selected in no
    // other way.
    if (row == v->currentIndex()) return true;
    const GridRows::Item it = v->rows().displayItem(row);
    return !it.group && v->isRowSelected(v->rows().rowAt(it.index));
}

QList<int> GridTableAccessible::selectedRows() const {
    QList<int> out;
    GridTableView* v = view();
    const int n = rowCount();
    // With nothing selected, only the current row is reported, if there is one; this matches
    // selectedRowCount.
    if (v->selectedCount() == 0) {
        if (v->currentIndex() >= 0) out << v->currentIndex();
        return out;
    }
    for (int i = 0; i < n; ++i)
        if (isRowSelected(i)) out << i;
    return out;
}

int GridTableAccessible::selectedRowCount() const {
    GridTableView* v = view();
    if (v->selectedCount() == 0) return v->currentIndex() >= 0 ? 1 : 0;
    // Without grouping the view's own count is returned; with grouping the display rows are
    // scanned and counted.
    if (v->rows().groupLevels().empty()) return v->selectedCount();
    return static_cast<int>(selectedRows().size());
}

// Counted as whole rows of every visible column.
int GridTableAccessible::selectedCellCount() const { return selectedRowCount() * columnCount(); }

QList<QAccessibleInterface*> GridTableAccessible::selectedCells() const {
    QList<QAccessibleInterface*> out;
    const int columns = columnCount();
    for (int row : selectedRows()) {
        const bool group = view()->rows().displayItem(row).group;
        // A group row adds only its single spanning cell. Both loops stop once the list reaches
        // the cap.
        for (int c = 0; c < (group ? 1 : columns) && out.size() < kSelectedCellsListed; ++c)
            out << cellAt(row, c);
        if (out.size() >= kSelectedCellsListed) break;
    }
    return out;
}

bool GridTableAccessible::selectRow(int row) {
    if (row < 0 || row >= rowCount()) return false;
    // Selection is by display row; a row out of range is refused with false.
    view()->selectDisplayRow(row, true);
    return true;
}

bool GridTableAccessible::unselectRow(int row) {
    if (row < 0 || row >= rowCount()) return false;
    view()->selectDisplayRow(row, false);
    return true;
}

// Any table model change drops every cached cell and header.
void GridTableAccessible::modelChange(QAccessibleTableModelChangeEvent*) { forgetCells(); }

void GridTableAccessible::forgetCells() const {
    // The cache is emptied before the ids are deleted, so anything reached during deletion finds
    // an empty cache.
    const QHash<qint64, QAccessible::Id> cells = std::exchange(cells_, {});
    for (QAccessible::Id id : cells) QAccessible::deleteAccessibleInterface(id);
}

// ---- installation and events ----

void installGridAccessibility() {
    // A static local's initializer runs once, so the factory is installed once however many grids
    // are made.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

namespace accessible {

namespace {
// Events are built only while an accessibility client is active.
bool listened() { return QAccessible::isActive(); }
}  // namespace

void rowsChanged(GridTableView* view) {
    if (!listened()) return;
    // A reset that covers the whole table. Qt passes it to the table interface's modelChange,
    // which drops the cached cells.
    QAccessibleTableModelChangeEvent event(view, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void currentChanged(GridTableView* view) {
    // No focus or selection event is sent while there is no current row.
    if (!listened() || view->currentIndex() < 0) return;
    // The cast to this code's table type is needed for cellIndex.
    auto* table = dynamic_cast<GridTableAccessible*>(QAccessible::queryAccessibleInterface(view));
    if (!table) return;
    const std::vector<int> columns = view->visibleColumns();
    int column = 0;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == view->focusedColumn()) column = static_cast<int>(i);
    const int row = view->currentIndex();
    // The child index uses the same numbering as child(), and column 0 for a group row, as in
    // focusChild.
    const int child = table->cellIndex(row, view->rows().displayItem(row).group ? 0 : column);
    // Focus is announced only while the view holds focus; the selection event is sent either way.
    if (view->hasFocus()) {
        QAccessibleEvent focus(view, QAccessible::Focus);
        focus.setChild(child);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent selection(view, QAccessible::Selection);
    selection.setChild(child);
    QAccessible::updateAccessibility(&selection);
}

void selectionChanged(GridTableView* view) {
    if (!listened()) return;
    // Tells clients the selection changed somewhere inside the table, without naming the rows.
    QAccessibleEvent event(view, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&event);
}

}  // namespace accessible

}  // namespace vantrel::grid

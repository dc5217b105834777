// GridTableView: construction, the data shown, styles, geometry, the current row and focused cell,
// and the events, with the parts it leaves the rest to (selection, searches, menus, painting). Its
// columns, and sorting, filtering and grouping by them, are in GridTableViewColumns.cpp.
#include "controls/grid/GridTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "common/ui/Guard.h"
#include "controls/grid/GridAccessible.h"
#include "controls/grid/GridColumnChooser.h"
#include "controls/grid/GridFooter.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridHeaderModel.h"
#include "controls/grid/GridPaintStyle.h"

namespace vantrel::grid {

GridTableView::GridTableView(QWidget* parent) : QAbstractScrollArea(parent) {
    headerModel_ = new GridHeaderModel(this);
    header_ = new GridHeader(this);
    header_->setModel(headerModel_);
    corner_ = new QWidget(this);
    corner_->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(header_, &QHeaderView::sectionClicked, this, &GridTableView::onSectionClicked);
    connect(header_, &QHeaderView::sectionResized, this, &GridTableView::onSectionResized);
    // footer_ is tested because the footer is only created further down in this constructor.
    connect(header_, &QHeaderView::sectionMoved, this, [this] {
        viewport()->update();
        if (footer_) footer_->update();
        emit columnsChanged();
    });
    connect(header_, &GridHeader::filterButtonClicked, this, &GridTableView::onFilterButton);
    connect(header_, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int logical) { ui::guard([&] { bestFit(logical); }); });
    connect(header_, &GridHeader::menuRequested, this, &GridTableView::showHeaderMenu);
    connect(header_, &GridHeader::hideRequested, this,
            [this](int logical) { setColumnHidden(logical, true); });
    connect(header_, &GridHeader::columnDropped, this, &GridTableView::showColumnAt);
    installGridAccessibility();
    // The accessibility bus hears of every change (nothing is done while nobody listens).
    connect(this, &GridTableView::rowsChanged, this, [this] { accessible::rowsChanged(this); });
    connect(this, &GridTableView::columnsChanged, this, [this] { accessible::rowsChanged(this); });
    connect(this, &GridTableView::currentChanged, this,
            [this] { accessible::currentChanged(this); });
    connect(this, &GridTableView::focusedColumnChanged, this,
            [this] { accessible::currentChanged(this); });
    connect(this, &GridTableView::selectionChanged, this,
            [this] { accessible::selectionChanged(this); });
    footer_ = new GridFooter(this);
    // qOverload picks the argument-less QWidget::update, so the footer repaints whole whenever the
    // rows or the selection change.
    connect(this, &GridTableView::rowsChanged, footer_, qOverload<>(&QWidget::update));
    connect(this, &GridTableView::selectionChanged, footer_, qOverload<>(&QWidget::update));
    // The search puts work off between events; the calls are dropped when the view is gone.
    search_.setLater(
        [this](std::function<void()> call) { QTimer::singleShot(0, this, std::move(call)); });
    // When the deferred match count is done, findChanged lets listeners show the number.
    search_.setCounted([this] { emit findChanged(); });
    // The row height must be known before the geometries, which use it for the footer's height and
    // for the number of rows a page holds.
    updateRowHeight();
    updateGeometries();
}

GridTableView::~GridTableView() = default;

// ---- data ----

void GridTableView::setDataSource(GridDataSource* source) {
    // Cuts every connection from the old source to this view, so the old source can no longer
    // rebind or clear it.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    // A null source leaves the rows already shown in place.
    if (!source) return;
    // The source's columns are bound with a null result; an inactive source empties the view.
    connect(source, &GridDataSource::dataChanged, this, [this] {
        if (source_->isActive())
            bind(source_->columns(), pg::Result(), source_->loadState());
        else
            clear();
    });
    connect(source, &GridDataSource::rowsAdded, this, &GridTableView::rowsArrived);
    connect(source, &GridDataSource::loadEnded, this, [this] {
        // Only an end of loading for columns that are bound is applied.
        if (loaded_) endLoading(source_->loadState());
    });
    // An already active source is shown right away rather than at its next change.
    if (source->isActive()) bind(source->columns(), pg::Result(), source->loadState());
}

void GridTableView::setResult(pg::Result result) {
    std::shared_ptr<const pg::Columns> columns;
    // A null result leaves the columns null, and bind then treats the view as unloaded.
    if (!result.isNull()) columns = pg::Columns::over(result);
    bind(std::move(columns), std::move(result), LoadState::Complete);
}

void GridTableView::setColumns(std::shared_ptr<const pg::Columns> columns) {
    bind(std::move(columns), pg::Result(), LoadState::Complete);
}

void GridTableView::bind(std::shared_ptr<const pg::Columns> columns, pg::Result result,
                         LoadState state) {
    int keep = currentRecord();
    // A null columns pointer means nothing is loaded: loadState_ reads Complete, the selection is
    // sized 0 and every field is -1.
    loaded_ = columns != nullptr;
    loadState_ = loaded_ ? state : LoadState::Complete;
    std::vector<int> fields;
    for (GridColumn& c : columns_) {
        // Fields are looked up again by name on each bind: a column whose name the new columns
        // lack gets field -1 and kind Plain.
        c.field = loaded_ ? columns->columnIndex(c.fieldName) : -1;
        c.kind = c.field >= 0 ? cellKindFor(columns->columnType(c.field)) : CellKind::Plain;
        fields.push_back(c.field);
    }
    // The selection is sized to the new result so that each result row has a flag.
    selection_.reset(loaded_ ? columns->rowCount() : 0);
    selectionTouched();
    rows_.setColumns(std::move(columns), std::move(fields), std::move(result),
                     loadState_ == LoadState::Loading);
    applyWidths();
    // A new result starts at its first row; the owner may then pick another.
    (void)keep;
    // -1 keeps no row, so the first display row becomes current.
    afterRowsChanged(-1);
}

void GridTableView::rebind() {
    // Binds the same columns and result again; when nothing is loaded it does nothing.
    if (loaded_) bind(rows_.sharedColumns(), rows_.result(), loadState_);
}

// Rows added to the columns shown while they load: the new ones are shown after those before
// (through the filters); the current row stays where it is, the first row once there is one.
void GridTableView::rowsArrived() {
    // Rows arriving outside a load are ignored.
    if (!loaded_ || loadState_ != LoadState::Loading) return;
    if (rows_.extend()) {
        updateScrollBars();
        viewport()->update();
        // Only when there was no current row does the first one become current; an existing
        // current row stays put.
        if (current_ < 0 && rows_.displayCount() > 0) {
            current_ = 0;
            selection_.setAnchor(0);
            emit currentChanged();
        }
    }
    emit rowsChanged();
}

// The load is over: every row that came is sorted, filtered and grouped; the first row is
// current, as after any new rows.
void GridTableView::endLoading(LoadState state) {
    loadState_ = state;
    // The selection is sized to the final row count, which drops whatever was selected during the
    // load.
    selection_.reset(rows_.columns().rowCount());
    selectionTouched();
    rows_.setLoading(false);
    // Rows are regrouped with loading off before afterRowsChanged picks the first row.
    afterRowsChanged(-1);
}

void GridTableView::clear() {
    loaded_ = false;
    loadState_ = LoadState::Complete;
    // Columns stay configured but are unbound from any field.
    for (GridColumn& c : columns_) c.field = -1;
    rows_.clear();
    selection_.reset(0);
    selectionTouched();
    afterRowsChanged(-1);
}

// After the shown rows changed: keep the current result row when it is still shown (or its
// collapsed group), else take the first row.
void GridTableView::afterRowsChanged(int keepRow) {
    int index = -1;
    // The result row goes to its position and then to its display index, which can be the index of
    // the collapsed group that hides it; when the row is no longer shown the index stays -1 and
    // the first row is taken.
    if (keepRow >= 0) index = rows_.displayIndexOf(rows_.positionOf(keepRow));
    if (index < 0 && rows_.displayCount() > 0) index = 0;
    current_ = index;
    // The anchor follows the current row, so the next Shift selection reaches from it.
    selection_.setAnchor(current_);
    // A focused column that is hidden, or missing, is replaced by the first visible one, or -1
    // when none is visible.
    if (focusColumn_ < 0 || !isColumnVisible(focusColumn_)) {
        const std::vector<int> shown = visibleColumns();
        focusColumn_ = shown.empty() ? -1 : shown.front();
    }
    search_.rowsChanged();
    // An active find is rebuilt over the new rows without moving the current row.
    if (!search_.text().isEmpty()) rebuildFinder(false);
    updateGeometries();
    updateScrollBars();
    if (current_ >= 0) ensureVisible(current_);
    header_->viewport()->update();
    viewport()->update();
    emit rowsChanged();
    // Both signals are emitted even when the current row did not change.
    emit currentChanged();
}

// ---- styles ----

void GridTableView::setStyles(const GridStyleSheet& styles) {
    styles_ = styles;
    QPalette pal = corner_->palette();
    // The corner above the indicator column takes the header style's background, or the palette's
    // button colour when that is unset.
    pal.setColor(QPalette::Window, backgroundOr(styles_.header, palette().button().color()));
    corner_->setPalette(pal);
    // The row height comes first because column widths and geometries depend on it.
    updateRowHeight();
    applyWidths();
    updateGeometries();
    header_->viewport()->update();
    viewport()->update();
}

void GridTableView::setRegionalSettings(const RegionalSettings& settings) {
    regional_ = settings;
    // The current record is taken before rows_ takes the new settings, so afterRowsChanged can
    // find it again.
    const int keep = currentRecord();
    rows_.setRegionalSettings(settings);
    afterRowsChanged(keep);
}

QFont GridTableView::contentFont() const { return fontOr(styles_.content, font()); }

// Header font falls back to the content font, which falls back to the widget's font.
QFont GridTableView::headerFont() const { return fontOr(styles_.header, contentFont()); }

int GridTableView::headerHeight() const { return QFontMetrics(headerFont()).height() + 8; }

void GridTableView::updateRowHeight() {
    // Five pixels are added to the font height, with 17 as the floor: a 13-pixel font gives 18, a
    // 10-pixel font 17.
    rowHeight_ = std::max(QFontMetrics(contentFont()).height() + 5, 17);
}

// ---- geometry ----

int GridTableView::cellsLeft() const {
    // Each grouping level adds one indent: with two levels, cells start at kIndicatorWidth + 2 *
    // kGroupIndent.
    return kIndicatorWidth + static_cast<int>(rows_.groupLevels().size()) * kGroupIndent;
}

// At least 1, so paging always moves and the scroll range stays below the row count: a 100-pixel
// viewport with 18-pixel rows holds 5.
int GridTableView::pageRows() const { return std::max(1, viewport()->height() / rowHeight_); }

void GridTableView::updateGeometries() {
    int hh = headerHeight();
    int fh = footerVisible_ ? rowHeight_ + 6 : 0;
    // Viewport margins leave room for the header above and, when it is shown, the footer (row
    // height + 6) below.
    setViewportMargins(0, hh, 0, fh);
    QRect vg = viewport()->geometry();
    int left = cellsLeft();
    // The corner covers the indicator and group indents above the rows; the header starts right of
    // it; widths are clamped to the viewport.
    corner_->setGeometry(vg.x(), vg.y() - hh, std::min(left, vg.width()), hh);
    header_->setGeometry(vg.x() + left, vg.y() - hh, std::max(0, vg.width() - left), hh);
    if (footer_) {
        footer_->setGeometry(vg.x(), vg.bottom() + 1, vg.width(), fh);
        footer_->setVisible(footerVisible_);
    }
    updateScrollBars();
}

bool GridTableView::isFooterVisible() const { return footerVisible_; }

void GridTableView::setFooterVisible(bool visible) {
    footerVisible_ = visible;
    updateGeometries();
}

void GridTableView::updateScrollBars() {
    int page = pageRows();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    // The vertical bar counts display rows, not pixels: 100 rows with a page of 5 give a range of
    // 0 to 95. The horizontal bar counts pixels of the header's length.
    verticalScrollBar()->setRange(0, std::max(0, rows_.displayCount() - page));
    int width = std::max(0, viewport()->width() - cellsLeft());
    horizontalScrollBar()->setPageStep(width);
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, header_->length() - width));
    header_->setOffset(horizontalScrollBar()->value());
}

void GridTableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

// dx and dy are ignored: the header takes its offset from the bar and the whole viewport repaints
// instead of shifting pixels.
void GridTableView::scrollContentsBy(int, int) {
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
    footer_->update();
}

QRect GridTableView::cellRect(int displayIndex, int column) const {
    // Rows past the end and rows scrolled out of the viewport give an empty rect.
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return {};
    // Rows are placed from the top visible one: index 12 with the bar at 10 and 18-pixel rows
    // gives y = 36.
    const int y = (displayIndex - verticalScrollBar()->value()) * rowHeight_;
    if (y < 0 || y >= viewport()->height()) return {};
    const GridRows::Item it = rows_.displayItem(displayIndex);
    QRect r;
    if (it.group) {
        // A group row spans from its level's indent to the right edge, whatever column is asked
        // for.
        const int x = kIndicatorWidth + it.level * kGroupIndent;
        r = QRect(x, y, viewport()->width() - x, rowHeight_);
    } else {
        if (column < 0 || !isColumnVisible(column)) return {};
        r = QRect(cellsLeft() + header_->sectionViewportPosition(column), y,
                  header_->sectionSize(column), rowHeight_);
    }
    // Data cells are clipped at cellsLeft so they never reach the indicator and indents; group
    // rows are clipped from x = 0.
    return r.intersected(QRect(cellsLeft() - (it.group ? cellsLeft() : 0), 0, viewport()->width(),
                               viewport()->height()));
}

void GridTableView::selectDisplayRow(int displayIndex, bool select) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    selection_.setDisplayRowSelected(displayIndex, select);
    selectionTouched();
    viewport()->update();
}

int GridTableView::columnAt(int x) const {
    if (x < cellsLeft()) return -1;
    // Header coordinates start where the cells start.
    return header_->logicalIndexAt(x - cellsLeft());
}

void GridTableView::ensureColumnVisible(int column) {
    if (column < 0 || !isColumnVisible(column)) return;
    QScrollBar* h = horizontalScrollBar();
    const int width = std::max(0, viewport()->width() - cellsLeft());
    const int x = header_->sectionPosition(column), w = header_->sectionSize(column);
    // A column left of the view is scrolled to its start; one running past the right edge is
    // scrolled so its end fits, but min keeps its start in view when it is wider than the view: x
    // 300, w 500, width 400 give 300.
    if (x < h->value())
        h->setValue(x);
    else if (x + w > h->value() + width)
        h->setValue(std::min(x, x + w - width));
}

void GridTableView::ensureVisible(int displayIndex) {
    QScrollBar* v = verticalScrollBar();
    // Scrolls only as far as needed: bar at 10, page 5 and index 17 give 13.
    if (displayIndex < v->value())
        v->setValue(displayIndex);
    else if (displayIndex >= v->value() + pageRows())
        v->setValue(displayIndex - pageRows() + 1);
}

int GridTableView::displayIndexAt(int y) const {
    if (y < 0) return -1;
    // y 40 with 18-pixel rows and the bar at 10 gives row 12; a y below the last row gives -1.
    int i = verticalScrollBar()->value() + y / rowHeight_;
    return i < rows_.displayCount() ? i : -1;
}

QRect GridTableView::expandButtonRect(int y, int level) const {
    int x = kIndicatorWidth + level * kGroupIndent;
    // A 9 by 9 box centred in the group level's indent and in the row.
    return QRect(x + (kGroupIndent - 9) / 2, y + (rowHeight_ - 9) / 2, 9, 9);
}

// ---- painting ----

void GridTableView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    painter_.paint(p);
}

QString GridTableView::cellText(int row, int column) const {
    // A NULL value shows as empty text.
    if (rows_.isNull(row, column)) return {};
    return valueText(column, rows_.value(row, column));
}

QString GridTableView::valueText(int column, std::string_view raw) const {
    CellKind kind = columns_[column].kind;
    // Text and plain values are decoded as UTF-8 as they are; other kinds are formatted by kind
    // with the regional settings.
    if (kind == CellKind::Text || kind == CellKind::Plain)
        return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    return QString::fromStdString(formatCell(kind, raw, regional_));
}

QString GridTableView::groupRowText(int group) const {
    const GridRows::Group& g = rows_.group(group);
    int column = rows_.groupLevels()[g.level].column;
    // The group's value is read from its first row, in the grouping column, and shown with the
    // group's row count, as "city : Oslo (12)".
    int row = rows_.rowAt(g.first);
    QString value = rows_.isNull(row, column) ? QString() : cellText(row, column);
    return QString::fromStdString(columns_[column].fieldName) + " : " + value + " (" +
           QString::number(g.count) + ")";
}

bool GridTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text of a cell or group row cut short.
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = painter_.toolTip(help->pos());
        // An empty tip hides any tip already shown; true keeps the base class from handling the
        // event again.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- current row and navigation ----

int GridTableView::resultRowOf(int displayIndex) const {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return -1;
    GridRows::Item it = rows_.displayItem(displayIndex);
    return it.group ? -1 : rows_.rowAt(it.index);
}

int GridTableView::currentRecord() const { return resultRowOf(current_); }

void GridTableView::setCurrentIndex(int displayIndex) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    // No modifier, so the row becomes the only one selected.
    moveCurrentTo(displayIndex, Qt::NoModifier);
}

void GridTableView::setCurrentPosition(int position) {
    if (position < 0 || position >= rows_.rowCount()) return;
    int before = rows_.displayCount();
    // reveal may expand groups to show the position; when that changes the number of display rows,
    // the scroll range and listeners are updated.
    rows_.reveal(position);
    if (rows_.displayCount() != before) {
        updateScrollBars();
        emit rowsChanged();
    }
    moveCurrentTo(rows_.displayIndexOf(position), Qt::NoModifier);
}

bool GridTableView::setCurrentRecord(int row) {
    int position = rows_.positionOf(row);
    // A result row with no position, such as one filtered out, gives false and leaves the current
    // row alone.
    if (position < 0) return false;
    setCurrentPosition(position);
    return true;
}

void GridTableView::moveCurrentTo(int displayIndex, Qt::KeyboardModifiers modifiers) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    // The old current_ is passed before it is replaced, since Range takes it as the anchor when
    // there is none. Shift wins over Ctrl when both are held.
    selection_.select(displayIndex, current_,
                      modifiers & Qt::ShiftModifier     ? GridSelection::Mode::Range
                      : modifiers & Qt::ControlModifier ? GridSelection::Mode::Toggle
                                                        : GridSelection::Mode::Only);
    current_ = displayIndex;
    ensureVisible(current_);
    selectionTouched();
    viewport()->update();
    emit currentChanged();
}

void GridTableView::moveFirst() { setCurrentPosition(0); }
// With no rows this asks for position -1, which setCurrentPosition ignores.
void GridTableView::moveLast() { setCurrentPosition(rows_.rowCount() - 1); }
void GridTableView::movePrior() {
    int p = rows_.positionAt(current_);
    if (p > 0) setCurrentPosition(p - 1);
}
void GridTableView::moveNext() {
    int p = rows_.positionAt(current_);
    GridRows::Item it = current_ >= 0 ? rows_.displayItem(current_) : GridRows::Item{};
    // From a group row the next record is the group's first one.
    if (current_ >= 0 && it.group)
        setCurrentPosition(p);
    else if (p >= 0 && p + 1 < rows_.rowCount())
        setCurrentPosition(p + 1);
}

QString GridTableView::infoText() const {
    int p = rows_.positionAt(current_);
    // Positions count from 0 and the text from 1: position 4 of 120 rows reads "5 of 120".
    return QString::fromStdString(groupDigits(p + 1, regional_) + " of " +
                                  groupDigits(rows_.rowCount(), regional_));
}

// ---- selection and clipboard ----

void GridTableView::selectAll() {
    selection_.selectAll();
    selectionTouched();
    viewport()->update();
}

// Only signals; callers repaint the viewport themselves.
void GridTableView::selectionTouched() { emit selectionChanged(); }

QString GridTableView::copyText() const {
    // The item is read only for a valid current row; GroupRow and Cell are reached only then,
    // since copied gives Rows when currentDisplay is -1.
    const GridRows::Item it = current_ >= 0 ? rows_.displayItem(current_) : GridRows::Item{};
    switch (selection_.copied(current_, focusColumn_)) {
        case GridSelection::Copied::GroupRow:
            return groupRowText(it.index);
        case GridSelection::Copied::Cell:
            return cellText(rows_.rowAt(it.index), focusColumn_);
        case GridSelection::Copied::Rows:
            break;
    }
    // Grouped columns first (they left the row area), then the shown ones in display order.
    std::vector<int> columns;
    for (const SortLevel& g : rows_.groupLevels()) columns.push_back(g.column);
    for (int c : visibleColumns()) columns.push_back(c);
    return selection_.text(
        currentRecord(), columns,
        [this](int c) { return QString::fromStdString(columns_[c].fieldName); },
        [this](int row, int c) { return cellText(row, c); });
}

void GridTableView::copySelection() const {
    QString text = copyText();
    // Nothing to copy leaves the clipboard as it was.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// ---- focused cell ----

void GridTableView::setFocusedColumn(int column) {
    // Invalid and hidden columns are ignored.
    if (column < 0 || column >= columnCount() || !isColumnVisible(column)) return;
    // Incremental search works in the focused column, so moving to another column ends it.
    if (column != focusColumn_) search_.clearIncremental();
    focusColumn_ = column;
    ensureColumnVisible(column);
    viewport()->update();
    emit focusedColumnChanged();
}

void GridTableView::moveFocusedColumn(int step) {
    const std::vector<int> shown = visibleColumns();
    if (shown.empty()) return;
    auto it = std::find(shown.begin(), shown.end(), focusColumn_);
    // Shown {0, 3, 5}: focus 3 with step 1 gives 5; focus 5 with step 1 gives index 3, clamped to
    // 2, so it stays 5; a focus not shown goes to the first.
    int i = it == shown.end() ? 0 : static_cast<int>(it - shown.begin()) + step;
    setFocusedColumn(shown[std::clamp(i, 0, static_cast<int>(shown.size()) - 1)]);
}

// ---- find panel and incremental search ----

void GridTableView::rebuildFinder(bool moveToFirst) {
    const int first = search_.rebuild(visibleColumns(), moveToFirst);
    // rebuild gives the position of the first match to go to, or -1 to stay.
    if (first >= 0) goToMatch(first);
    viewport()->update();
    emit findChanged();
    // The matches are counted once the first one is painted.
    search_.countLater();
}

void GridTableView::setFindText(const QString& text) {
    search_.setText(text);
    rebuildFinder(true);
}

bool GridTableView::goToMatch(int position) {
    if (position < 0) return false;
    setCurrentPosition(position);
    const int column = search_.matchColumn(position);
    // The column of the match gets focus, so the found text is in view.
    if (column >= 0) setFocusedColumn(column);
    emit findChanged();
    return true;
}

// The search runs from the current display row; -1 from the search returns false.
bool GridTableView::findNext() { return goToMatch(search_.next(current_)); }

bool GridTableView::findPrevious() { return goToMatch(search_.previous(current_)); }

void GridTableView::incrementalSearch(const QString& text) {
    // Empty text or no focused column ends the incremental search.
    if (text.isEmpty() || focusColumn_ < 0) {
        search_.clearIncremental();
        viewport()->update();
        return;
    }
    const int p =
        search_.incrementalSearch(text, focusColumn_, std::max(0, rows_.positionAt(current_)));
    if (p < 0) {
        QApplication::beep();  // no value starts so: the text stays as it was
        return;
    }
    setCurrentPosition(p);
    viewport()->update();
}

// ---- menus ----

void GridTableView::showHeaderMenu(int logical, QPoint globalPos) {
    menus_.headerMenu(logical)->popup(globalPos);
}

void GridTableView::showRowsMenu(QPoint globalPos) { menus_.rowsMenu()->popup(globalPos); }

void GridTableView::setGroupByBox(QWidget* box) {
    groupByBox_ = box;
    setGroupDropTarget(box);
}

// isHidden reads the box's own visibility flag, so it answers even while the view's window is not
// shown.
bool GridTableView::isGroupByBoxVisible() const { return groupByBox_ && !groupByBox_->isHidden(); }

void GridTableView::setGroupByBoxVisible(bool visible) {
    if (groupByBox_) groupByBox_->setVisible(visible);
}

GridColumnChooser* GridTableView::columnChooser() {
    // Created once on first use and then kept; the header gets it as the place columns are dropped
    // on to hide them.
    if (!chooser_) {
        chooser_ = new GridColumnChooser(this);
        header_->setHideDropTarget(chooser_);
    }
    return chooser_;
}

bool GridTableView::isColumnChooserVisible() const { return chooser_ && chooser_->isVisible(); }

void GridTableView::setColumnChooserVisible(bool visible) {
    GridColumnChooser* c = columnChooser();
    if (visible && !c->isVisible()) {
        // Beside the rows, at the right edge of the view.
        const QPoint at = mapToGlobal(QPoint(width() - c->width() - 20, headerHeight() + 20));
        c->move(at);
    }
    c->setVisible(visible);
    // Raised so a chooser shown again comes in front of other windows.
    if (visible) c->raise();
}

// ---- input ----

void GridTableView::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    int i = displayIndexAt(pos.y());
    // Right button: a row not already selected, or a group row, becomes current alone; a selected
    // row keeps the selection so the menu acts on it. The menu itself comes through
    // contextMenuEvent.
    if (i >= 0 && event->button() == Qt::RightButton) {
        // The menu is for the row under the mouse: it becomes current unless it is selected.
        const int row = resultRowOf(i);
        if (row < 0 || !isRowSelected(row)) moveCurrentTo(i, Qt::NoModifier);
        if (int column = columnAt(pos.x()); column >= 0) setFocusedColumn(column);
        return;
    }
    // Other buttons, and clicks below the last row, go to the base class.
    if (i < 0 || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    GridRows::Item it = rows_.displayItem(i);
    if (it.group) {
        int y = (i - verticalScrollBar()->value()) * rowHeight_;
        // The 9 by 9 expand button is hit in a 15 by 15 area; a hit toggles the group and leaves
        // the current row as it is.
        if (expandButtonRect(y, it.level).adjusted(-3, -3, 3, 3).contains(pos)) {
            setGroupExpanded(i, !rows_.group(it.index).expanded);
            return;
        }
    } else if (int column = columnAt(pos.x()); column >= 0) {
        setFocusedColumn(column);
    }
    // The click's modifiers decide between selecting alone, a range or a toggle.
    moveCurrentTo(i, event->modifiers());
}

void GridTableView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging clamps y into the viewport, so dragging past an edge picks the first or last
    // visible row; Shift extends from the anchor.
    if (event->buttons() & Qt::LeftButton) {
        int i = displayIndexAt(
            std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1));
        if (i >= 0 && i != current_) moveCurrentTo(i, Qt::ShiftModifier);
    }
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    int i = displayIndexAt(event->position().toPoint().y());
    // A double click toggles a group row; on a data row it does nothing.
    if (i >= 0 && rows_.displayItem(i).group) {
        GridRows::Item it = rows_.displayItem(i);
        setGroupExpanded(i, !rows_.group(it.index).expanded);
    }
}

bool GridTableView::event(QEvent* event) {
    // Keys the rows use themselves come to them before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Find) || key->matches(QKeySequence::Copy) ||
            key->key() == Qt::Key_F3 ||
            (key->key() == Qt::Key_Escape && !search_.incrementalText().isEmpty())) {
            // Accepting the override delivers the key to keyPressEvent instead of the window's
            // shortcut; Escape is taken only while an incremental search runs.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int key = event->key();
    // A modifier pressed on its own changes nothing (incremental search goes on).
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
        key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_CapsLock) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Copy, Select All and Find are checked before incremental search, so their letters are never
    // typed into it.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        emit findRequested();
        return;
    }
    if (key == Qt::Key_F3) {
        if (mods & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (mods & Qt::ShiftModifier))) {
        // The rows menu opens at the left of the current row, or at the top when there is none.
        QRect r = current_ >= 0
                      ? QRect(cellsLeft(), (current_ - verticalScrollBar()->value()) * rowHeight_,
                              40, rowHeight_)
                      : QRect(cellsLeft(), 0, 40, rowHeight_);
        showRowsMenu(viewport()->mapToGlobal(r.bottomLeft()));
        return;
    }
    if (key == Qt::Key_Down && (mods & Qt::AltModifier)) {  // the focused column's filter
        if (focusColumn_ >= 0) openFilterPopup(focusColumn_);
        return;
    }
    const int count = rows_.displayCount();
    // With no rows, navigation keys go to the base class.
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With no current row, navigation starts from the first row.
    int cur = std::max(current_, 0);
    GridRows::Item it = rows_.displayItem(cur);
    // Incremental search: typed text looked for in the focused column; Backspace takes a
    // letter back, Ctrl+Down and Ctrl+Up go to the next and previous value starting so.
    const QString typed = search_.incrementalText();
    if (!typed.isEmpty()) {
        if (key == Qt::Key_Backspace) {
            // chopped(1) drops the last letter; taking the last one off ends the search.
            incrementalSearch(typed.chopped(1));
            return;
        }
        if (key == Qt::Key_Escape) {
            incrementalSearch(QString());
            return;
        }
        if ((mods & Qt::ControlModifier) && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            const int found =
                search_.incrementalNext(rows_.positionAt(current_), key == Qt::Key_Down);
            if (found >= 0) setCurrentPosition(found);
            return;
        }
    }
    const QString text = event->text();
    // Plus and Minus on a group row expand and collapse it instead of being searched for.
    const bool groupKey = it.group && (key == Qt::Key_Plus || key == Qt::Key_Minus);
    // Printable text without Ctrl, Alt or Meta extends the search: "ab" then "c" looks for "abc".
    // A Space only continues a search already running.
    if (!text.isEmpty() && text[0].isPrint() && !groupKey &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && focusColumn_ >= 0 &&
        !(key == Qt::Key_Space && typed.isEmpty())) {
        incrementalSearch(typed + text);
        return;
    }
    // Any other key ends the incremental search before it acts.
    if (!typed.isEmpty()) incrementalSearch(QString());
    // Only Shift is passed on, so a Shift move extends the range from the anchor and other
    // modifiers select the row alone.
    Qt::KeyboardModifiers shift = mods & Qt::ShiftModifier;
    switch (key) {
        case Qt::Key_Up:
            moveCurrentTo(std::max(0, cur - 1), shift);
            break;
        case Qt::Key_Down:
            moveCurrentTo(std::min(count - 1, cur + 1), shift);
            break;
        case Qt::Key_PageUp:
            // Moves are clamped at the ends: current 3 with a page of 10 gives row 0.
            moveCurrentTo(std::max(0, cur - pageRows()), shift);
            break;
        case Qt::Key_PageDown:
            moveCurrentTo(std::min(count - 1, cur + pageRows()), shift);
            break;
        case Qt::Key_Home:
            moveCurrentTo(0, shift);
            break;
        case Qt::Key_End:
            moveCurrentTo(count - 1, shift);
            break;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            // On a group row Right or Plus expands it; on a data row it moves focus one visible
            // column right.
            if (it.group)
                setGroupExpanded(cur, true);
            else
                moveFocusedColumn(1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Minus:
            if (it.group)
                setGroupExpanded(cur, false);
            else
                moveFocusedColumn(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter toggles a group row; on a data row it goes to the base class.
            if (it.group)
                setGroupExpanded(cur, !rows_.group(it.index).expanded);
            else
                QAbstractScrollArea::keyPressEvent(event);
            break;
        case Qt::Key_Space:
            // Ctrl+Space adds the current row to the selection or takes it out.
            if (mods & Qt::ControlModifier)
                moveCurrentTo(cur, Qt::ControlModifier);
            else if (it.group)
                setGroupExpanded(cur, !rows_.group(it.index).expanded);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
    }
}

void GridTableView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu opens at the current row's left; max keeps it inside the viewport when that row
        // is scrolled above the top.
        QRect r(cellsLeft(), std::max(0, (current_ - verticalScrollBar()->value()) * rowHeight_),
                40, rowHeight_);
        showRowsMenu(viewport()->mapToGlobal(r.bottomLeft()));
    } else {
        showRowsMenu(event->globalPos());
    }
}

void GridTableView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    // Focus changes repaint, since the selection has its own style while the grid has no focus;
    // accessibility hears of the current cell.
    accessible::currentChanged(this);
}

void GridTableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace vantrel::grid

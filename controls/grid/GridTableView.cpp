#include "controls/grid/GridTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "controls/grid/GridFilterPopup.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridHeaderModel.h"

namespace vantrel::grid {

namespace {

const QColor kGridLine(0xC0, 0xC0, 0xC0);

QColor orDefault(const QColor& c, const QColor& fallback) { return c.isValid() ? c : fallback; }

// Tabs and line breaks inside a value would break the tab-separated layout.
QString flatten(QString s) {
    for (QChar& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

}  // namespace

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
    connect(header_, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    connect(header_, &GridHeader::filterButtonClicked, this, &GridTableView::onFilterButton);
    updateRowHeight();
    updateGeometries();
}

GridTableView::~GridTableView() = default;

// ---- columns ----

int GridTableView::addColumn(const std::string& name, const std::string& fieldName, int width) {
    GridColumn c;
    c.name = name;
    c.fieldName = fieldName;
    c.width = width;
    columns_.push_back(c);
    widthSetByUser_.push_back(false);
    headerModel_->appendColumn(fieldName);
    int index = columnCount() - 1;
    settingWidths_ = true;
    header_->resizeSection(index, width >= 0 ? width : kDefaultColumnWidth);
    settingWidths_ = false;
    if (loaded_) rebind();
    updateGeometries();
    return index;
}

int GridTableView::columnIndex(std::string_view name) const {
    for (int c = 0; c < columnCount(); ++c)
        if (columns_[c].name == name) return c;
    return -1;
}

int GridTableView::columnWidth(int c) const { return header_->sectionSize(c); }

bool GridTableView::isColumnVisible(int c) const { return !header_->isSectionHidden(c); }

std::vector<int> GridTableView::visibleColumns() const {
    std::vector<int> out;
    for (int v = 0; v < header_->count(); ++v) {
        int logical = header_->logicalIndex(v);
        if (!header_->isSectionHidden(logical)) out.push_back(logical);
    }
    return out;
}

void GridTableView::moveColumn(int fromVisual, int toVisual) { header_->moveSection(fromVisual, toVisual); }

void GridTableView::setColumnWidth(int c, int width) { header_->resizeSection(c, width); }

void GridTableView::onSectionResized(int logical, int, int) {
    if (!settingWidths_ && logical >= 0 && logical < columnCount()) widthSetByUser_[logical] = true;
    updateGeometries();
    viewport()->update();
}

// The width rule: a set width stands; otherwise the result column's display width in
// characters times the width of "0" in the content font, plus 4; 64 before the first load
// and for a column the result lacks.
void GridTableView::applyWidths() {
    int zero = QFontMetrics(contentFont()).horizontalAdvance(QLatin1Char('0'));
    const pg::Result& r = rows_.result();
    settingWidths_ = true;
    for (int c = 0; c < columnCount(); ++c) {
        const GridColumn& col = columns_[c];
        if (col.width >= 0 || widthSetByUser_[c]) continue;
        int w = kDefaultColumnWidth;
        if (loaded_ && col.field >= 0)
            w = displayWidthChars(r.columnType(col.field), r.columnModifier(col.field)) * zero + 4;
        header_->resizeSection(c, w);
    }
    settingWidths_ = false;
}

// ---- data ----

void GridTableView::setDataSource(GridDataSource* source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (!source) return;
    connect(source, &GridDataSource::dataChanged, this, [this] {
        if (source_->isActive())
            setResult(source_->result());
        else
            clear();
    });
    if (source->isActive()) setResult(source->result());
}

void GridTableView::setResult(pg::Result result) {
    int keep = currentRecord();
    loaded_ = !result.isNull();
    std::vector<int> fields;
    for (GridColumn& c : columns_) {
        c.field = loaded_ ? result.columnIndex(c.fieldName) : -1;
        c.kind = c.field >= 0 ? cellKindFor(result.columnType(c.field)) : CellKind::Plain;
        fields.push_back(c.field);
    }
    selected_.assign(loaded_ ? result.rowCount() : 0, false);
    rows_.setResult(std::move(result), std::move(fields));
    applyWidths();
    // A new result starts at its first row; the owner may then pick another.
    (void)keep;
    afterRowsChanged(-1);
}

void GridTableView::rebind() {
    if (loaded_) setResult(rows_.result());
}

void GridTableView::clear() {
    loaded_ = false;
    for (GridColumn& c : columns_) c.field = -1;
    rows_.clear();
    selected_.clear();
    selected_.shrink_to_fit();
    afterRowsChanged(-1);
}

// After the shown rows changed: keep the current result row when it is still shown (or its
// collapsed group), else take the first row.
void GridTableView::afterRowsChanged(int keepRow) {
    int index = -1;
    if (keepRow >= 0) index = rows_.displayIndexOf(rows_.positionOf(keepRow));
    if (index < 0 && rows_.displayCount() > 0) index = 0;
    current_ = index;
    anchor_ = current_;
    updateGeometries();
    updateScrollBars();
    if (current_ >= 0) ensureVisible(current_);
    header_->viewport()->update();
    viewport()->update();
    emit rowsChanged();
    emit currentChanged();
}

// ---- styles ----

void GridTableView::setStyles(const GridStyleSheet& styles) {
    styles_ = styles;
    QPalette pal = corner_->palette();
    pal.setColor(QPalette::Window, orDefault(styles_.header.color, palette().button().color()));
    corner_->setPalette(pal);
    updateRowHeight();
    applyWidths();
    updateGeometries();
    header_->viewport()->update();
    viewport()->update();
}

void GridTableView::setRegionalSettings(const RegionalSettings& settings) {
    regional_ = settings;
    const int keep = currentRecord();
    rows_.setRegionalSettings(settings);
    afterRowsChanged(keep);
}

QFont GridTableView::contentFont() const {
    return styles_.content.font ? *styles_.content.font : font();
}

QFont GridTableView::headerFont() const {
    return styles_.header.font ? *styles_.header.font : contentFont();
}

int GridTableView::headerHeight() const { return QFontMetrics(headerFont()).height() + 8; }

void GridTableView::updateRowHeight() {
    rowHeight_ = std::max(QFontMetrics(contentFont()).height() + 5, 17);
}

// ---- geometry ----

int GridTableView::cellsLeft() const {
    return kIndicatorWidth + static_cast<int>(rows_.groupLevels().size()) * kGroupIndent;
}

int GridTableView::pageRows() const { return std::max(1, viewport()->height() / rowHeight_); }

void GridTableView::updateGeometries() {
    int hh = headerHeight();
    setViewportMargins(0, hh, 0, 0);
    QRect vg = viewport()->geometry();
    int left = cellsLeft();
    corner_->setGeometry(vg.x(), vg.y() - hh, std::min(left, vg.width()), hh);
    header_->setGeometry(vg.x() + left, vg.y() - hh, std::max(0, vg.width() - left), hh);
    updateScrollBars();
}

void GridTableView::updateScrollBars() {
    int page = pageRows();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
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

void GridTableView::scrollContentsBy(int, int) {
    header_->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

void GridTableView::ensureVisible(int displayIndex) {
    QScrollBar* v = verticalScrollBar();
    if (displayIndex < v->value())
        v->setValue(displayIndex);
    else if (displayIndex >= v->value() + pageRows())
        v->setValue(displayIndex - pageRows() + 1);
}

int GridTableView::displayIndexAt(int y) const {
    if (y < 0) return -1;
    int i = verticalScrollBar()->value() + y / rowHeight_;
    return i < rows_.displayCount() ? i : -1;
}

QRect GridTableView::expandButtonRect(int y, int level) const {
    int x = kIndicatorWidth + level * kGroupIndent;
    return QRect(x + (kGroupIndent - 9) / 2, y + (rowHeight_ - 9) / 2, 9, 9);
}

// ---- painting ----

void GridTableView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int width = viewport()->width(), height = viewport()->height();
    p.fillRect(QRect(0, 0, width, height), orDefault(styles_.background.color, palette().base().color()));
    p.setFont(contentFont());
    const int count = rows_.displayCount();
    if (count == 0) {
        p.setPen(orDefault(styles_.content.textColor, palette().text().color()));
        p.drawText(QRect(cellsLeft(), 0, std::max(0, width - cellsLeft()), rowHeight_ * 2),
                   Qt::AlignCenter, QStringLiteral("<No data to display>"));
        return;
    }
    int y = 0;
    for (int i = verticalScrollBar()->value(); i < count && y < height; ++i, y += rowHeight_) {
        GridRows::Item item = rows_.displayItem(i);
        bool current = i == current_;
        // Indent of the grouping levels.
        int indentLevels = item.group ? item.level : item.level;
        if (indentLevels > 0)
            p.fillRect(QRect(kIndicatorWidth, y, indentLevels * kGroupIndent, rowHeight_),
                       orDefault(styles_.group.color, palette().window().color()));
        if (item.group)
            paintGroupRow(p, y, item.index, item.level, current);
        else
            paintDataRow(p, y, item.index, item.level, current);
        // Indicator cell; the current row is marked with an arrow.
        QRect ind(0, y, kIndicatorWidth, rowHeight_);
        QColor ic = orDefault(styles_.indicator.color, palette().button().color());
        p.fillRect(ind, ic);
        p.setPen(ic.darker(130));
        p.drawLine(ind.topRight(), ind.bottomRight());
        p.drawLine(ind.bottomLeft(), ind.bottomRight());
        if (current) {
            int cy = y + rowHeight_ / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(QPolygon({QPoint(3, cy - 4), QPoint(3, cy + 4), QPoint(7, cy)}));
            p.setBrush(Qt::NoBrush);
        }
    }
}

void GridTableView::paintDataRow(QPainter& p, int y, int position, int, bool current) {
    const int row = rows_.rowAt(position);
    const bool selected = current || (row < static_cast<int>(selected_.size()) && selected_[row]);
    const bool focused = hasFocus();
    const GridStyle& rowStyle = position % 2 == 0 ? styles_.contentEven : styles_.contentOdd;
    QColor bg = orDefault(rowStyle.color, orDefault(styles_.content.color, palette().base().color()));
    QColor fg = orDefault(rowStyle.textColor, orDefault(styles_.content.textColor, palette().text().color()));
    if (selected) {
        const GridStyle& s = focused ? styles_.selection : styles_.inactive;
        bg = orDefault(s.color, focused ? palette().highlight().color() : bg.darker(115));
        fg = orDefault(s.textColor, focused ? palette().highlightedText().color() : fg);
    }
    const int left = cellsLeft(), right = viewport()->width();
    for (int logical : visibleColumns()) {
        int x = left + header_->sectionViewportPosition(logical);
        int w = header_->sectionSize(logical);
        if (x + w < left || x > right) continue;
        QRect cell(x, y, w, rowHeight_);
        p.save();
        p.setClipRect(QRect(left, y, right - left, rowHeight_).intersected(cell));
        p.fillRect(cell, bg);
        p.setPen(kGridLine);
        p.drawLine(cell.topRight(), cell.bottomRight());
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        const GridColumn& col = columns_[logical];
        if (!rows_.isNull(row, logical)) {
            QRect textRect = cell.adjusted(3, 0, -3, 0);
            if (col.kind == CellKind::Check) {
                QRect box(cell.center().x() - 6, cell.center().y() - 6, 12, 12);
                p.fillRect(box, Qt::white);
                p.setPen(QColor(0x1C, 0x51, 0x80));
                p.drawRect(box.adjusted(0, 0, -1, -1));
                if (rows_.value(row, logical) == "t") {
                    QPen pen(Qt::black, 2);
                    p.setPen(pen);
                    p.drawPolyline(QPolygon({QPoint(box.left() + 2, box.top() + 6),
                                             QPoint(box.left() + 5, box.top() + 9),
                                             QPoint(box.left() + 10, box.top() + 3)}));
                }
            } else {
                p.setPen(fg);
                Qt::Alignment align = (col.kind == CellKind::Number || col.kind == CellKind::Currency)
                                          ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter;
                QString text = cellText(row, logical);
                p.drawText(textRect, align | Qt::TextSingleLine,
                           p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
            }
        }
        p.restore();
    }
}

void GridTableView::paintGroupRow(QPainter& p, int y, int group, int level, bool current) {
    const int x = kIndicatorWidth + level * kGroupIndent;
    const int right = std::max(viewport()->width(), x);
    QColor bg = orDefault(styles_.group.color, palette().window().color());
    QColor fg = orDefault(styles_.group.textColor, palette().text().color());
    if (current) {
        const GridStyle& s = hasFocus() ? styles_.selection : styles_.inactive;
        bg = orDefault(s.color, palette().highlight().color());
        fg = orDefault(s.textColor, fg);
    }
    QRect rowRect(x, y, right - x, rowHeight_);
    p.fillRect(rowRect, bg);
    p.setPen(kGridLine);
    p.drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
    QRect b = expandButtonRect(y, level);
    p.fillRect(b, Qt::white);
    p.setPen(Qt::darkGray);
    p.drawRect(b.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    int cy = b.center().y();
    p.drawLine(b.left() + 2, cy, b.right() - 2, cy);
    if (!rows_.group(group).expanded) p.drawLine(b.center().x(), b.top() + 2, b.center().x(), b.bottom() - 2);
    p.setPen(fg);
    QRect textRect(x + kGroupIndent + 2, y, right - x - kGroupIndent - 4, rowHeight_);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(groupRowText(group), Qt::ElideRight, textRect.width()));
}

QString GridTableView::cellText(int row, int column) const {
    if (rows_.isNull(row, column)) return {};
    return valueText(column, rows_.value(row, column));
}

QString GridTableView::valueText(int column, std::string_view raw) const {
    CellKind kind = columns_[column].kind;
    if (kind == CellKind::Text || kind == CellKind::Plain)
        return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    return QString::fromStdString(formatCell(kind, raw, regional_));
}

QString GridTableView::groupRowText(int group) const {
    const GridRows::Group& g = rows_.group(group);
    int column = rows_.groupLevels()[g.level].column;
    int row = rows_.rowAt(g.first);
    QString value = rows_.isNull(row, column) ? QString() : cellText(row, column);
    return QString::fromStdString(columns_[column].fieldName) + " : " + value + " (" +
           QString::number(g.count) + ")";
}

bool GridTableView::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

// ---- current row and navigation ----

int GridTableView::resultRowOf(int displayIndex) const {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return -1;
    GridRows::Item it = rows_.displayItem(displayIndex);
    return it.group ? -1 : rows_.rowAt(it.index);
}

int GridTableView::currentRecord() const { return resultRowOf(current_); }

void GridTableView::setCurrentIndex(int displayIndex) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    moveCurrentTo(displayIndex, Qt::NoModifier);
}

void GridTableView::setCurrentPosition(int position) {
    if (position < 0 || position >= rows_.rowCount()) return;
    int before = rows_.displayCount();
    rows_.reveal(position);
    if (rows_.displayCount() != before) {
        updateScrollBars();
        emit rowsChanged();
    }
    moveCurrentTo(rows_.displayIndexOf(position), Qt::NoModifier);
}

bool GridTableView::setCurrentRecord(int row) {
    int position = rows_.positionOf(row);
    if (position < 0) return false;
    setCurrentPosition(position);
    return true;
}

void GridTableView::moveCurrentTo(int displayIndex, Qt::KeyboardModifiers modifiers) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    if (modifiers & Qt::ShiftModifier) {
        if (anchor_ < 0) anchor_ = current_ >= 0 ? current_ : displayIndex;
        std::fill(selected_.begin(), selected_.end(), false);
        selectRange(anchor_, displayIndex);
    } else if (modifiers & Qt::ControlModifier) {
        int row = resultRowOf(displayIndex);
        if (row >= 0) selected_[row] = !selected_[row];
        anchor_ = displayIndex;
    } else {
        selectOnly(displayIndex);
        anchor_ = displayIndex;
    }
    current_ = displayIndex;
    ensureVisible(current_);
    viewport()->update();
    emit currentChanged();
}

void GridTableView::moveFirst() { setCurrentPosition(0); }
void GridTableView::moveLast() { setCurrentPosition(rows_.rowCount() - 1); }
void GridTableView::movePrior() {
    int p = rows_.positionAt(current_);
    if (p > 0) setCurrentPosition(p - 1);
}
void GridTableView::moveNext() {
    int p = rows_.positionAt(current_);
    GridRows::Item it = current_ >= 0 ? rows_.displayItem(current_) : GridRows::Item{};
    // From a group row the next record is the group's first one.
    if (current_ >= 0 && it.group) setCurrentPosition(p);
    else if (p >= 0 && p + 1 < rows_.rowCount()) setCurrentPosition(p + 1);
}

QString GridTableView::infoText() const {
    int p = rows_.positionAt(current_);
    return QString::fromStdString(groupDigits(p + 1, regional_) + " of " +
                                  groupDigits(rows_.rowCount(), regional_));
}

// ---- selection and clipboard ----

void GridTableView::selectOnly(int displayIndex) {
    std::fill(selected_.begin(), selected_.end(), false);
    int row = resultRowOf(displayIndex);
    if (row >= 0) selected_[row] = true;
}

void GridTableView::selectRange(int fromDisplay, int toDisplay) {
    if (fromDisplay > toDisplay) std::swap(fromDisplay, toDisplay);
    for (int i = std::max(0, fromDisplay); i <= toDisplay && i < rows_.displayCount(); ++i) {
        GridRows::Item it = rows_.displayItem(i);
        if (it.group) {
            const GridRows::Group& g = rows_.group(it.index);
            if (!g.expanded)
                for (int p = g.first; p < g.first + g.count; ++p) selected_[rows_.rowAt(p)] = true;
        } else {
            selected_[rows_.rowAt(it.index)] = true;
        }
    }
}

void GridTableView::selectAll() {
    for (int p = 0; p < rows_.rowCount(); ++p) selected_[rows_.rowAt(p)] = true;
    viewport()->update();
}

void GridTableView::clearSelection() {
    std::fill(selected_.begin(), selected_.end(), false);
    viewport()->update();
}

bool GridTableView::isRowSelected(int row) const {
    return row >= 0 && row < static_cast<int>(selected_.size()) && selected_[row];
}

QString GridTableView::selectionText() const {
    // Grouped columns first (they left the row area), then the shown ones in display order.
    std::vector<int> cols;
    for (const SortLevel& g : rows_.groupLevels()) cols.push_back(g.column);
    for (int c : visibleColumns()) cols.push_back(c);
    std::vector<int> picked;
    for (int p = 0; p < rows_.rowCount(); ++p)
        if (selected_[rows_.rowAt(p)]) picked.push_back(rows_.rowAt(p));
    if (picked.empty() && currentRecord() >= 0) picked.push_back(currentRecord());
    if (picked.empty()) return {};
    QString out;
    for (std::size_t i = 0; i < cols.size(); ++i)
        out += (i ? "\t" : "") + flatten(QString::fromStdString(columns_[cols[i]].fieldName));
    out += '\n';
    for (int row : picked) {
        for (std::size_t i = 0; i < cols.size(); ++i) out += (i ? "\t" : "") + flatten(cellText(row, cols[i]));
        out += '\n';
    }
    return out;
}

void GridTableView::copySelection() const {
    QString text = selectionText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// ---- sorting, filtering, grouping ----

void GridTableView::onSectionClicked(int logical) {
    if (header_->takeSuppressedClick()) return;
    Qt::KeyboardModifiers m = header_->lastModifiers();
    if (m & Qt::ControlModifier)
        clearSort(logical);
    else
        sortByColumnClick(logical, m & Qt::ShiftModifier);
}

void GridTableView::sortByColumnClick(int column, bool addLevel) {
    std::vector<SortLevel> levels = rows_.sortLevels();
    auto it = std::find_if(levels.begin(), levels.end(), [&](const SortLevel& l) { return l.column == column; });
    if (addLevel) {
        if (it != levels.end()) it->descending = !it->descending;
        else levels.push_back({column, false});
    } else {
        bool descending = it != levels.end() && !it->descending;
        levels = {{column, descending}};
    }
    setSortLevels(std::move(levels));
}

void GridTableView::setSortLevels(std::vector<SortLevel> levels) {
    int keep = currentRecord();
    rows_.setSortLevels(std::move(levels));
    afterRowsChanged(keep);
}

void GridTableView::clearSort(int column) {
    std::vector<SortLevel> levels = rows_.sortLevels();
    std::erase_if(levels, [&](const SortLevel& l) { return l.column == column; });
    setSortLevels(std::move(levels));
}

void GridTableView::setGroupLevels(std::vector<SortLevel> levels) {
    int keep = currentRecord();
    for (int c = 0; c < columnCount(); ++c) {
        bool grouped = std::any_of(levels.begin(), levels.end(), [&](const SortLevel& l) { return l.column == c; });
        header_->setSectionHidden(c, grouped);  // a grouped column leaves the row area
    }
    rows_.setGroupLevels(std::move(levels));
    afterRowsChanged(keep);
}

void GridTableView::groupByColumn(int column, int level) {
    if (column < 0 || column >= columnCount()) return;
    std::vector<SortLevel> levels = rows_.groupLevels();
    if (std::any_of(levels.begin(), levels.end(), [&](const SortLevel& l) { return l.column == column; }))
        return;
    // A column sorted descending keeps its direction as a group.
    bool descending = false;
    for (const SortLevel& s : rows_.sortLevels())
        if (s.column == column) descending = s.descending;
    if (level < 0 || level > static_cast<int>(levels.size())) level = static_cast<int>(levels.size());
    levels.insert(levels.begin() + level, SortLevel{column, descending});
    setGroupLevels(std::move(levels));
}

void GridTableView::ungroupColumn(int column) {
    std::vector<SortLevel> levels = rows_.groupLevels();
    std::erase_if(levels, [&](const SortLevel& l) { return l.column == column; });
    setGroupLevels(std::move(levels));
}

void GridTableView::moveGroupLevel(int from, int to) {
    std::vector<SortLevel> levels = rows_.groupLevels();
    if (from < 0 || from >= static_cast<int>(levels.size()) || from == to) return;
    SortLevel l = levels[from];
    levels.erase(levels.begin() + from);
    to = std::clamp(to, 0, static_cast<int>(levels.size()));
    levels.insert(levels.begin() + to, l);
    setGroupLevels(std::move(levels));
}

void GridTableView::toggleGroupDirection(int level) {
    std::vector<SortLevel> levels = rows_.groupLevels();
    if (level < 0 || level >= static_cast<int>(levels.size())) return;
    levels[level].descending = !levels[level].descending;
    setGroupLevels(std::move(levels));
}

void GridTableView::setColumnFilter(int column, ColumnFilter filter) {
    int keep = currentRecord();
    rows_.setFilter(column, std::move(filter));
    afterRowsChanged(keep);
}

void GridTableView::clearFilters() {
    int keep = currentRecord();
    rows_.clearFilters();
    afterRowsChanged(keep);
}

QString GridTableView::filterText() const {
    QStringList parts;
    for (auto& [column, f] : rows_.filters()) {
        QString name = QString::fromStdString(columns_[column].fieldName);
        if (f.byValues) {
            QStringList values;
            for (const std::string& v : f.values) values << "'" + valueText(column, v) + "'";
            if (f.blanks) values << "(Blanks)";
            parts << (values.size() == 1 && !f.blanks ? name + " = " + values.front()
                                                      : name + " in (" + values.join(", ") + ")");
        }
        if (f.nonBlanks) parts << name + " is not blank";
        if (!f.condition.empty()) {
            QString cond = QString::fromStdString(f.condition).trimmed();
            bool hasOp = cond.startsWith('=') || cond.startsWith('<') || cond.startsWith('>') ||
                         cond.startsWith(QLatin1String("between "), Qt::CaseInsensitive);
            parts << (hasOp ? name + " " + cond : name + " contains '" + cond + "'");
        }
    }
    return parts.join(" and ");
}

void GridTableView::setGroupExpanded(int displayIndex, bool expanded) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    GridRows::Item it = rows_.displayItem(displayIndex);
    if (!it.group) return;
    rows_.setExpanded(it.index, expanded);
    current_ = displayIndex;  // the group row keeps its place
    updateScrollBars();
    viewport()->update();
    emit rowsChanged();
    emit currentChanged();
}

void GridTableView::expandAll() {
    int keep = currentRecord();
    rows_.setAllExpanded(true);
    afterRowsChanged(keep);
}

void GridTableView::collapseAll() {
    rows_.setAllExpanded(false);
    afterRowsChanged(-1);
}

void GridTableView::onFilterButton(int logical) { openFilterPopup(logical); }

GridFilterPopup* GridTableView::filterPopup() const { return popup_; }

void GridTableView::openFilterPopup(int logical) {
    if (popup_) popup_->close();
    auto* popup = new GridFilterPopup(this, logical);
    popup_ = popup;
    QRect b = header_->filterButtonRect(logical);
    popup->move(header_->mapToGlobal(QPoint(std::max(0, b.right() - popup->width()), header_->height())));
    popup->show();
}

void GridTableView::setGroupDropTarget(QWidget* target) { header_->setGroupDropTarget(target); }

std::size_t GridTableView::memoryBytes() const {
    return rows_.memoryBytes() + selected_.capacity() / 8 + columns_.capacity() * sizeof(GridColumn);
}

// ---- input ----

void GridTableView::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    int i = displayIndexAt(pos.y());
    if (i < 0 || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    GridRows::Item it = rows_.displayItem(i);
    if (it.group) {
        int y = (i - verticalScrollBar()->value()) * rowHeight_;
        if (expandButtonRect(y, it.level).adjusted(-3, -3, 3, 3).contains(pos)) {
            setGroupExpanded(i, !rows_.group(it.index).expanded);
            return;
        }
    }
    moveCurrentTo(i, event->modifiers());
}

void GridTableView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        int i = displayIndexAt(std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1));
        if (i >= 0 && i != current_) moveCurrentTo(i, Qt::ShiftModifier);
    }
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    int i = displayIndexAt(event->position().toPoint().y());
    if (i >= 0 && rows_.displayItem(i).group) {
        GridRows::Item it = rows_.displayItem(i);
        setGroupExpanded(i, !rows_.group(it.index).expanded);
    }
}

void GridTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const int count = rows_.displayCount();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    Qt::KeyboardModifiers shift = event->modifiers() & Qt::ShiftModifier;
    int cur = std::max(current_, 0);
    GridRows::Item it = rows_.displayItem(cur);
    switch (event->key()) {
        case Qt::Key_Up: moveCurrentTo(std::max(0, cur - 1), shift); break;
        case Qt::Key_Down: moveCurrentTo(std::min(count - 1, cur + 1), shift); break;
        case Qt::Key_PageUp: moveCurrentTo(std::max(0, cur - pageRows()), shift); break;
        case Qt::Key_PageDown: moveCurrentTo(std::min(count - 1, cur + pageRows()), shift); break;
        case Qt::Key_Home: moveCurrentTo(0, shift); break;
        case Qt::Key_End: moveCurrentTo(count - 1, shift); break;
        case Qt::Key_Right:
        case Qt::Key_Plus:
            if (it.group) setGroupExpanded(cur, true);
            else horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        case Qt::Key_Left:
        case Qt::Key_Minus:
            if (it.group) setGroupExpanded(cur, false);
            else horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        default: QAbstractScrollArea::keyPressEvent(event);
    }
}

void GridTableView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void GridTableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace vantrel::grid

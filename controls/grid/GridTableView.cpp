#include "controls/grid/GridTableView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>

#include "common/ui/Guard.h"
#include "controls/grid/GridAccessible.h"
#include "controls/grid/GridColumnChooser.h"
#include "controls/grid/GridExport.h"
#include "controls/grid/GridFilterPopup.h"
#include "controls/grid/GridFooter.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridHeaderModel.h"
#include "controls/grid/GridPaintStyle.h"

namespace vantrel::grid {

namespace {

const QColor kGridLine(0xC0, 0xC0, 0xC0);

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
    connect(this, &GridTableView::rowsChanged, footer_, qOverload<>(&QWidget::update));
    connect(this, &GridTableView::selectionChanged, footer_, qOverload<>(&QWidget::update));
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
    hidden_.push_back(false);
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

void GridTableView::moveColumn(int fromVisual, int toVisual) {
    header_->moveSection(fromVisual, toVisual);
}

void GridTableView::setColumnWidth(int c, int width) { header_->resizeSection(c, width); }

void GridTableView::onSectionResized(int logical, int, int) {
    if (!settingWidths_ && logical >= 0 && logical < columnCount()) widthSetByUser_[logical] = true;
    updateGeometries();
    viewport()->update();
    footer_->update();
}

bool GridTableView::isColumnHidden(int c) const {
    return c >= 0 && c < columnCount() && hidden_[c];
}

void GridTableView::applySectionVisibility() {
    const auto& groups = rows_.groupLevels();
    for (int c = 0; c < columnCount(); ++c) {
        const bool grouped = std::any_of(groups.begin(), groups.end(),
                                         [&](const SortLevel& l) { return l.column == c; });
        // A grouped column leaves the row area; so does one the user took out.
        header_->setSectionHidden(c, grouped || hidden_[c]);
    }
    if (focusColumn_ >= 0 && !isColumnVisible(focusColumn_)) {
        const std::vector<int> shown = visibleColumns();
        focusColumn_ = shown.empty() ? -1 : shown.front();
        emit focusedColumnChanged();
    }
    if (!findText_.isEmpty()) rebuildFinder(false);
    updateGeometries();
    viewport()->update();
    footer_->update();
}

void GridTableView::setColumnHidden(int c, bool hidden) {
    if (c < 0 || c >= columnCount() || hidden_[c] == hidden) return;
    // The last column shown stays.
    if (hidden && visibleColumns().size() <= 1 && isColumnVisible(c)) return;
    hidden_[c] = hidden;
    applySectionVisibility();
    emit columnsChanged();
}

void GridTableView::showColumnAt(int c, int visual) {
    if (c < 0 || c >= columnCount()) return;
    hidden_[c] = false;
    applySectionVisibility();
    const int from = header_->visualIndex(c);
    visual = std::clamp(visual, 0, header_->count());
    header_->moveSection(from, from < visual ? visual - 1 : visual);
    emit columnsChanged();
}

std::vector<int> GridTableView::hiddenColumns() const {
    std::vector<int> out;
    for (int c = 0; c < columnCount(); ++c)
        if (hidden_[c]) out.push_back(c);
    return out;
}

// ---- best fit ----

int GridTableView::bestFitWidth(int c) const {
    if (c < 0 || c >= columnCount()) return kDefaultColumnWidth;
    const QFontMetrics fm(contentFont());
    const int header = header_->captionWidth(c);
    const CellKind kind = columns_[c].kind;
    if (kind == CellKind::Check) return std::max(header, 20);
    const int field = columns_[c].field;
    const int n = rows_.rowCount();
    if (field < 0 || n == 0) return header;
    // Widths of ASCII texts are summed from a table of advances; the widest few (and every
    // other text) are measured exactly, kerning and all.
    int advance[128];
    for (int ch = 0; ch < 128; ++ch) advance[ch] = fm.horizontalAdvance(QChar(ch));
    const pg::Result& r = rows_.result();
    const bool raw = kind == CellKind::Text || kind == CellKind::Plain;
    // The rows of the widest approximate widths, the narrowest of them on top.
    constexpr std::size_t kCandidates = 64;
    std::vector<std::pair<int, int>> widest;  // (approximate width, row), a min-heap
    auto narrower = [](const auto& a, const auto& b) { return a.first > b.first; };
    int exact = 0;
    std::string scratch;
    for (int p = 0; p < n; ++p) {
        const int row = rows_.rowAt(p);
        if (r.isNull(row, field)) continue;
        std::string_view v = r.value(row, field);
        if (!raw) {
            scratch = formatCell(kind, v, regional_);
            v = scratch;
        }
        if (!isAscii(v)) {
            exact = std::max(exact, fm.horizontalAdvance(QString::fromUtf8(
                                        v.data(), static_cast<qsizetype>(v.size()))));
            continue;
        }
        int w = 0;
        for (char ch : v) w += advance[static_cast<unsigned char>(ch)];
        if (widest.size() == kCandidates && w <= widest.front().first) continue;
        widest.emplace_back(w, row);
        std::push_heap(widest.begin(), widest.end(), narrower);
        if (widest.size() > kCandidates) {
            std::pop_heap(widest.begin(), widest.end(), narrower);
            widest.pop_back();
        }
    }
    for (auto [w, row] : widest) exact = std::max(exact, fm.horizontalAdvance(cellText(row, c)));
    return std::max(header, exact + 8);
}

void GridTableView::bestFit(int c) {
    if (c < 0 || c >= columnCount()) return;
    setColumnWidth(c, bestFitWidth(c));
}

void GridTableView::bestFitAll() {
    for (int c : visibleColumns()) bestFit(c);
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
    selected_.shrink_to_fit();
    selectionTouched();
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
    selectionTouched();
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
    if (focusColumn_ < 0 || !isColumnVisible(focusColumn_)) {
        const std::vector<int> shown = visibleColumns();
        focusColumn_ = shown.empty() ? -1 : shown.front();
    }
    if (!incText_.isEmpty()) {
        incText_.clear();
        incFinder_ = {};
    }
    findRowsChanged_ = true;
    if (!findText_.isEmpty()) rebuildFinder(false);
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
    pal.setColor(QPalette::Window, backgroundOr(styles_.header, palette().button().color()));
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

QFont GridTableView::contentFont() const { return fontOr(styles_.content, font()); }

QFont GridTableView::headerFont() const { return fontOr(styles_.header, contentFont()); }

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
    int fh = footerVisible_ ? rowHeight_ + 6 : 0;
    setViewportMargins(0, hh, 0, fh);
    QRect vg = viewport()->geometry();
    int left = cellsLeft();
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
    footer_->update();
}

QRect GridTableView::cellRect(int displayIndex, int column) const {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return {};
    const int y = (displayIndex - verticalScrollBar()->value()) * rowHeight_;
    if (y < 0 || y >= viewport()->height()) return {};
    const GridRows::Item it = rows_.displayItem(displayIndex);
    QRect r;
    if (it.group) {
        const int x = kIndicatorWidth + it.level * kGroupIndent;
        r = QRect(x, y, viewport()->width() - x, rowHeight_);
    } else {
        if (column < 0 || !isColumnVisible(column)) return {};
        r = QRect(cellsLeft() + header_->sectionViewportPosition(column), y,
                  header_->sectionSize(column), rowHeight_);
    }
    return r.intersected(QRect(cellsLeft() - (it.group ? cellsLeft() : 0), 0, viewport()->width(),
                               viewport()->height()));
}

void GridTableView::selectDisplayRow(int displayIndex, bool select) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    const GridRows::Item it = rows_.displayItem(displayIndex);
    if (it.group) {
        const GridRows::Group& g = rows_.group(it.index);
        for (int p = g.first; p < g.first + g.count; ++p) selected_[rows_.rowAt(p)] = select;
    } else {
        selected_[rows_.rowAt(it.index)] = select;
    }
    selectionTouched();
    viewport()->update();
}

int GridTableView::columnAt(int x) const {
    if (x < cellsLeft()) return -1;
    return header_->logicalIndexAt(x - cellsLeft());
}

void GridTableView::ensureColumnVisible(int column) {
    if (column < 0 || !isColumnVisible(column)) return;
    QScrollBar* h = horizontalScrollBar();
    const int width = std::max(0, viewport()->width() - cellsLeft());
    const int x = header_->sectionPosition(column), w = header_->sectionSize(column);
    if (x < h->value())
        h->setValue(x);
    else if (x + w > h->value() + width)
        h->setValue(std::min(x, x + w - width));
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
    p.fillRect(QRect(0, 0, width, height),
               backgroundOr(styles_.background, palette().base().color()));
    p.setFont(contentFont());
    const int count = rows_.displayCount();
    if (count == 0) {
        p.setPen(textColorOr(styles_.content, palette().text().color()));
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
                       backgroundOr(styles_.group, palette().window().color()));
        if (item.group)
            paintGroupRow(p, y, item.index, item.level, current);
        else
            paintDataRow(p, y, item.index, item.level, current);
        // Indicator cell; the current row is marked with an arrow.
        QRect ind(0, y, kIndicatorWidth, rowHeight_);
        QColor ic = backgroundOr(styles_.indicator, palette().button().color());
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
    QColor bg = backgroundOr(rowStyle, backgroundOr(styles_.content, palette().base().color()));
    QColor fg = textColorOr(rowStyle, textColorOr(styles_.content, palette().text().color()));
    if (selected) {
        const GridStyle& s = focused ? styles_.selection : styles_.inactive;
        bg = backgroundOr(s, focused ? palette().highlight().color() : bg.darker(115));
        fg = textColorOr(s, focused ? palette().highlightedText().color() : fg);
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
                const int align = (col.kind == CellKind::Number || col.kind == CellKind::Currency)
                                      ? Qt::AlignRight | Qt::AlignVCenter
                                      : Qt::AlignLeft | Qt::AlignVCenter;
                const QString shown = p.fontMetrics().elidedText(cellText(row, logical),
                                                                 Qt::ElideRight, textRect.width());
                p.drawText(textRect, align | Qt::TextSingleLine, shown);
                // Matches of the find panel, and the text typed for incremental search.
                if (!finder_.empty() && finder_.cellMatches(row, logical))
                    paintHighlights(p, textRect, shown, align, finder_.text(), false);
                if (current && logical == focusColumn_ && !incFinder_.empty())
                    paintHighlights(p, textRect, shown, align, incFinder_.text(), true);
            }
        }
        // The focused cell of the current row.
        if (current && logical == focusColumn_ && focused) {
            QPen pen(fg, 1, Qt::DotLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(2, 2, -4, -4));
        }
        p.restore();
    }
}

void GridTableView::paintHighlights(QPainter& p, const QRect& textRect, const QString& shown,
                                    int align, const FoldedText& text, bool prefixOnly) {
    const QFontMetrics fm = p.fontMetrics();
    int x0 = textRect.left();
    if (align & Qt::AlignRight) x0 = textRect.right() + 1 - fm.horizontalAdvance(shown);
    const GridStyle& st = styles_.incSearch;
    const QColor bg = backgroundOr(st, QColor(0xFE, 0xD5, 0x47));
    const QColor fg = textColorOr(st, Qt::black);
    qsizetype from = 0, start = 0, length = 0;
    while (text.find(shown, from, start, length)) {
        if (prefixOnly && start != 0) break;
        const int x = x0 + fm.horizontalAdvance(shown.left(start));
        const QString part = shown.mid(start, length);
        const QRect r(x, textRect.top() + 1, fm.horizontalAdvance(part), textRect.height() - 2);
        p.fillRect(r.intersected(textRect), bg);
        p.setPen(fg);
        p.drawText(QRect(x, textRect.top(), r.width() + 1, textRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        if (prefixOnly) break;
        from = start + std::max<qsizetype>(length, 1);
    }
}

void GridTableView::paintGroupRow(QPainter& p, int y, int group, int level, bool current) {
    const int x = kIndicatorWidth + level * kGroupIndent;
    const int right = std::max(viewport()->width(), x);
    QColor bg = backgroundOr(styles_.group, palette().window().color());
    QColor fg = textColorOr(styles_.group, palette().text().color());
    if (current) {
        const GridStyle& s = hasFocus() ? styles_.selection : styles_.inactive;
        bg = backgroundOr(s, palette().highlight().color());
        fg = textColorOr(s, fg);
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
    if (!rows_.group(group).expanded)
        p.drawLine(b.center().x(), b.top() + 2, b.center().x(), b.bottom() - 2);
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

bool GridTableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole text of a cell or group row cut short.
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = displayIndexAt(help->pos().y());
        QString tip;
        if (i >= 0) {
            const QFontMetrics fm(contentFont());
            const GridRows::Item it = rows_.displayItem(i);
            if (it.group) {
                const QString text = groupRowText(it.index);
                const int x = kIndicatorWidth + it.level * kGroupIndent + kGroupIndent + 2;
                if (fm.horizontalAdvance(text) > viewport()->width() - x - 2) tip = text;
            } else {
                const int column = columnAt(help->pos().x());
                if (column >= 0 && columns_[column].kind != CellKind::Check) {
                    const QString text = cellText(rows_.rowAt(it.index), column);
                    if (fm.horizontalAdvance(text) > header_->sectionSize(column) - 6) tip = text;
                }
            }
        }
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
    selectionTouched();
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
    if (current_ >= 0 && it.group)
        setCurrentPosition(p);
    else if (p >= 0 && p + 1 < rows_.rowCount())
        setCurrentPosition(p + 1);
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
    selectionTouched();
    viewport()->update();
}

void GridTableView::clearSelection() {
    std::fill(selected_.begin(), selected_.end(), false);
    selectionTouched();
    viewport()->update();
}

void GridTableView::selectionTouched() {
    selectedCount_ = -1;
    emit selectionChanged();
}

int GridTableView::selectedCount() const {
    if (selectedCount_ < 0)
        selectedCount_ = static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
    return selectedCount_;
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
        for (std::size_t i = 0; i < cols.size(); ++i)
            out += (i ? "\t" : "") + flatten(cellText(row, cols[i]));
        out += '\n';
    }
    return out;
}

QString GridTableView::copyText() const {
    if (selectedCount() > 1 || current_ < 0) return selectionText();
    const GridRows::Item it = rows_.displayItem(current_);
    if (it.group) return groupRowText(it.index);
    if (focusColumn_ >= 0) return cellText(rows_.rowAt(it.index), focusColumn_);
    return selectionText();
}

void GridTableView::copySelection() const {
    QString text = copyText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

// ---- focused cell ----

void GridTableView::setFocusedColumn(int column) {
    if (column < 0 || column >= columnCount() || !isColumnVisible(column)) return;
    if (column != focusColumn_ && !incText_.isEmpty()) {
        incText_.clear();
        incFinder_ = {};
    }
    focusColumn_ = column;
    ensureColumnVisible(column);
    viewport()->update();
    emit focusedColumnChanged();
}

void GridTableView::moveFocusedColumn(int step) {
    const std::vector<int> shown = visibleColumns();
    if (shown.empty()) return;
    auto it = std::find(shown.begin(), shown.end(), focusColumn_);
    int i = it == shown.end() ? 0 : static_cast<int>(it - shown.begin()) + step;
    setFocusedColumn(shown[std::clamp(i, 0, static_cast<int>(shown.size()) - 1)]);
}

// ---- find panel and incremental search ----

void GridTableView::rebuildFinder(bool moveToFirst) {
    GridFinder next = findText_.isEmpty() ? GridFinder()
                                          : GridFinder(rows_, visibleColumns(), findText_,
                                                       GridFinder::Mode::Contains);
    // A text typed on from the last one over the same rows matches only rows that matched it:
    // its first match is at or after the last one's, and only those rows need counting.
    const bool narrower = !next.empty() && !finder_.empty() && !findRowsChanged_ &&
                          next.columns() == finder_.columns() &&
                          next.text().folded().startsWith(finder_.text().folded());
    std::vector<uint64_t> among;
    int from = 0;
    if (narrower) {
        if (findCount_ >= 0)
            among = std::move(findBits_);
        else if (!findAmong_.empty())
            among = std::move(findAmong_);
        from = std::max(0, findFirst_);
    }
    finder_ = std::move(next);
    findAmong_ = std::move(among);
    findCount_ = -1;
    findBits_ = {};
    findRowsChanged_ = false;
    findFirst_ = -1;
    const int generation = ++findGeneration_;
    if (moveToFirst && !finder_.empty()) {
        findFirst_ = findAmong_.empty() ? finder_.find(from, false, false)
                                        : finder_.findAmong(findAmong_, from);
        if (findFirst_ < 0)
            findFirst_ = rows_.rowCount();  // none: a longer text finds none either
        else
            goToMatch(findFirst_);
    }
    viewport()->update();
    emit findChanged();
    // The matches are counted once the first one is painted.
    if (!finder_.empty())
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != findGeneration_ || findCount_ >= 0) return;
            recountFind();
            emit findChanged();
        });
}

void GridTableView::prepareFind(bool wait) {
    if (wait) {
        while (rows_.prepareSearch(1 << 20)) {
        }
        return;
    }
    if (preparing_) return;
    // A slice of some 50 000 values at a time, so that typing is never held up for long.
    preparing_ = rows_.prepareSearch(50000);
    if (preparing_)
        QTimer::singleShot(0, this, [this] {
            preparing_ = false;
            prepareFind();
        });
}

void GridTableView::setFindText(const QString& text) {
    findText_ = text;
    rebuildFinder(true);
}

bool GridTableView::findFrom(int position, bool backward) {
    const int p = finder_.find(position, backward, true);
    if (p < 0) return false;
    goToMatch(p);
    return true;
}

void GridTableView::goToMatch(int position) {
    setCurrentPosition(position);
    const int column = finder_.firstMatch(rows_.rowAt(position));
    if (column >= 0) setFocusedColumn(column);
    emit findChanged();
}

bool GridTableView::findNext() {
    const int n = rows_.rowCount();
    if (finder_.empty() || n == 0) return false;
    const int p = rows_.positionAt(current_);
    const bool onGroup = current_ >= 0 && rows_.displayItem(current_).group;
    return findFrom(p < 0 ? 0 : onGroup ? p : (p + 1) % n, false);
}

bool GridTableView::findPrevious() {
    const int n = rows_.rowCount();
    if (finder_.empty() || n == 0) return false;
    const int p = rows_.positionAt(current_);
    return findFrom(p <= 0 ? n - 1 : p - 1, true);
}

void GridTableView::recountFind() const {
    findBits_ = finder_.matches(findCount_, findAmong_.empty() ? nullptr : &findAmong_);
    findAmong_ = {};
}

int GridTableView::findMatchCount() const {
    if (finder_.empty()) return 0;
    if (findCount_ < 0) recountFind();
    return findCount_;
}

int GridTableView::findMatchNumber() const {
    if (finder_.empty() || current_ < 0 || rows_.displayItem(current_).group) return 0;
    findMatchCount();
    const int p = rows_.positionAt(current_);
    if (p < 0 || !(findBits_[static_cast<std::size_t>(p) >> 6] >> (p & 63) & 1)) return 0;
    return rankOf(findBits_, p);
}

QString GridTableView::findStatusText() const {
    if (finder_.empty()) return {};
    if (findCount_ < 0) return QStringLiteral("Searching...");
    const int n = findMatchNumber();
    if (findCount_ == 0) return QStringLiteral("No matches");
    const QString total = QString::fromStdString(groupDigits(findCount_, regional_));
    if (n == 0) return total + (findCount_ == 1 ? " match" : " matches");
    return QString::fromStdString(groupDigits(n, regional_)) + " of " + total + " matches";
}

void GridTableView::incrementalSearch(const QString& text) {
    if (text.isEmpty() || focusColumn_ < 0) {
        incText_.clear();
        incFinder_ = {};
        viewport()->update();
        return;
    }
    GridFinder f(rows_, {focusColumn_}, text, GridFinder::Mode::Prefix);
    const int p = f.find(std::max(0, rows_.positionAt(current_)), false, true);
    if (p < 0) {
        QApplication::beep();  // no value starts so: the text stays as it was
        return;
    }
    incText_ = text;
    incFinder_ = std::move(f);
    setCurrentPosition(p);
    viewport()->update();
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
    auto it = std::find_if(levels.begin(), levels.end(),
                           [&](const SortLevel& l) { return l.column == column; });
    if (addLevel) {
        if (it != levels.end())
            it->descending = !it->descending;
        else
            levels.push_back({column, false});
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
    rows_.setGroupLevels(std::move(levels));
    applySectionVisibility();
    afterRowsChanged(keep);
}

void GridTableView::groupByColumn(int column, int level) {
    if (column < 0 || column >= columnCount()) return;
    std::vector<SortLevel> levels = rows_.groupLevels();
    if (std::any_of(levels.begin(), levels.end(),
                    [&](const SortLevel& l) { return l.column == column; }))
        return;
    // A column sorted descending keeps its direction as a group.
    bool descending = false;
    for (const SortLevel& s : rows_.sortLevels())
        if (s.column == column) descending = s.descending;
    if (level < 0 || level > static_cast<int>(levels.size()))
        level = static_cast<int>(levels.size());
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
    popup->move(
        header_->mapToGlobal(QPoint(std::max(0, b.right() - popup->width()), header_->height())));
    popup->show();
}

void GridTableView::setGroupDropTarget(QWidget* target) { header_->setGroupDropTarget(target); }

std::size_t GridTableView::memoryBytes() const {
    return rows_.memoryBytes() + selected_.capacity() / 8 +
           columns_.capacity() * sizeof(GridColumn);
}

// ---- menus ----

namespace {

// A menu's handlers run once the menu has closed and the key or click that chose the entry has
// been handled: a handler may open a dialog or show a progress bar, and the menu (deleted on
// close) must not be torn down under the menu's own event handler. The queued call is dropped
// when the view is gone.
void afterMenu(GridTableView* view, std::function<void()> slot) {
    QMetaObject::invokeMethod(
        view, [slot = std::move(slot)] { ui::guard(slot); }, Qt::QueuedConnection);
}

QAction* addItem(GridTableView* view, QMenu* menu, const QString& text, const char* name,
                 std::function<void()> slot, bool enabled = true) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setEnabled(enabled);
    QObject::connect(a, &QAction::triggered, view,
                     [view, slot = std::move(slot)] { afterMenu(view, slot); });
    return a;
}

QAction* addCheck(GridTableView* view, QMenu* menu, const QString& text, const char* name,
                  bool checked, std::function<void(bool)> slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(checked);
    QObject::connect(a, &QAction::toggled, view, [view, slot = std::move(slot)](bool on) {
        afterMenu(view, [slot, on] { slot(on); });
    });
    return a;
}

}  // namespace

QMenu* GridTableView::headerMenu(int logical) {
    const bool valid = logical >= 0 && logical < columnCount();
    const QString name = valid ? QString::fromStdString(columns_[logical].fieldName) : QString();
    auto* m = new QMenu(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->setObjectName("headerMenu");
    m->setTitle(valid ? "Column " + name : "Columns");
    m->setAccessibleName(m->title());
    const auto& sorts = rows_.sortLevels();
    const bool sorted = std::any_of(sorts.begin(), sorts.end(),
                                    [&](const SortLevel& l) { return l.column == logical; });
    const auto& groups = rows_.groupLevels();
    const bool grouped = std::any_of(groups.begin(), groups.end(),
                                     [&](const SortLevel& l) { return l.column == logical; });
    addItem(
        this, m, "Sort &Ascending", "sortAscending",
        [this, logical] {
            setSortLevels({{logical, false}});
        },
        valid);
    addItem(
        this, m, "Sort &Descending", "sortDescending",
        [this, logical] {
            setSortLevels({{logical, true}});
        },
        valid);
    addItem(
        this, m, "C&lear Sorting", "clearSorting", [this, logical] { clearSort(logical); }, sorted);
    m->addSeparator();
    if (grouped)
        addItem(this, m, "Remove from &Grouping", "ungroup",
                [this, logical] { ungroupColumn(logical); });
    else
        addItem(
            this, m, "&Group By This Column", "groupBy",
            [this, logical] { groupByColumn(logical); }, valid);
    addCheck(this, m, "Group By &Box", "groupByBox", isGroupByBoxVisible(), [this](bool on) {
        setGroupByBoxVisible(on);
    })->setEnabled(groupByBox_ != nullptr);
    m->addSeparator();
    addItem(
        this, m, "&Filter\u2026", "filter", [this, logical] { openFilterPopup(logical); },
        valid && !grouped);
    addItem(
        this, m, "Clear F&ilter", "clearFilter",
        [this, logical] { setColumnFilter(logical, ColumnFilter{}); },
        rows_.filters().contains(logical));
    m->addSeparator();
    addItem(
        this, m, "&Remove This Column", "removeColumn",
        [this, logical] { setColumnHidden(logical, true); },
        valid && isColumnVisible(logical) && visibleColumns().size() > 1);
    addCheck(this, m, "Col&umn Chooser", "columnChooser", chooser_ && chooser_->isVisible(),
             [this](bool on) { setColumnChooserVisible(on); });
    m->addSeparator();
    addItem(
        this, m, "Best Fi&t", "bestFit", [this, logical] { bestFit(logical); },
        valid && isColumnVisible(logical));
    addItem(this, m, "Best Fit (all &columns)", "bestFitAll", [this] { bestFitAll(); });
    m->addSeparator();
    addItem(
        this, m, "&Expand All", "expandAll", [this] { expandAll(); }, !groups.empty());
    addItem(
        this, m, "Colla&pse All", "collapseAll", [this] { collapseAll(); }, !groups.empty());
    addCheck(this, m, "F&ooter", "footer", isFooterVisible(),
             [this](bool on) { setFooterVisible(on); });
    return m;
}

QMenu* GridTableView::rowsMenu() {
    auto* m = new QMenu(this);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->setObjectName("rowsMenu");
    m->setTitle("Rows");
    m->setAccessibleName("Rows");
    const bool any = rows_.rowCount() > 0;
    addItem(
        this, m, "&Copy", "copy", [this] { copySelection(); }, any)
        ->setShortcut(QKeySequence::Copy);
    addItem(
        this, m, "Select &All", "selectAll", [this] { selectAll(); }, any)
        ->setShortcut(QKeySequence::SelectAll);
    m->addSeparator();
    addItem(this, m, "&Find\u2026", "find", [this] {
        emit findRequested();
    })->setShortcut(QKeySequence::Find);
    m->addSeparator();
    addItem(
        this, m, "Export to &Excel (.xlsx)\u2026", "exportXlsx", [this] { exportToXlsx(); },
        loaded_);
    addItem(
        this, m, "Export to CS&V\u2026", "exportCsv", [this] { exportToCsv(); }, loaded_);
    m->addSeparator();
    if (!rows_.groupLevels().empty()) {
        addItem(this, m, "E&xpand All", "expandAll", [this] { expandAll(); });
        addItem(this, m, "Colla&pse All", "collapseAll", [this] { collapseAll(); });
    }
    // The focused column's header menu, for the keyboard.
    QMenu* column = headerMenu(focusColumn_);
    column->setAttribute(Qt::WA_DeleteOnClose, false);
    column->setParent(m, column->windowFlags());
    m->addMenu(column)->setObjectName("columnMenu");
    return m;
}

void GridTableView::showHeaderMenu(int logical, QPoint globalPos) {
    headerMenu(logical)->popup(globalPos);
}

void GridTableView::showRowsMenu(QPoint globalPos) { rowsMenu()->popup(globalPos); }

void GridTableView::setGroupByBox(QWidget* box) {
    groupByBox_ = box;
    setGroupDropTarget(box);
}

bool GridTableView::isGroupByBoxVisible() const { return groupByBox_ && !groupByBox_->isHidden(); }

void GridTableView::setGroupByBoxVisible(bool visible) {
    if (groupByBox_) groupByBox_->setVisible(visible);
}

GridColumnChooser* GridTableView::columnChooser() {
    if (!chooser_) {
        chooser_ = new GridColumnChooser(this);
        header_->setHideDropTarget(chooser_);
    }
    return chooser_;
}

void GridTableView::setColumnChooserVisible(bool visible) {
    GridColumnChooser* c = columnChooser();
    if (visible && !c->isVisible()) {
        // Beside the rows, at the right edge of the view.
        const QPoint at = mapToGlobal(QPoint(width() - c->width() - 20, headerHeight() + 20));
        c->move(at);
    }
    c->setVisible(visible);
    if (visible) c->raise();
}

// ---- export ----

namespace {

// The folder of the last export of this run.
QString& lastExportFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString GridTableView::proposedExportPath(bool xlsx) const {
    QString folder = lastExportFolder();
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString name = exportName_ + '_' +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                         (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    return QDir(folder).filePath(name);
}

QString GridTableView::askExportPath(bool xlsx) {
    QString target =
        xlsx ? QFileDialog::getSaveFileName(this, "Export to Excel", proposedExportPath(true),
                                            "Excel workbook (*.xlsx)")
             : QFileDialog::getSaveFileName(this, "Export to CSV", proposedExportPath(false),
                                            "CSV file (*.csv)");
    if (target.isEmpty()) return target;
    const QString extension = xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    if (!target.endsWith(extension, Qt::CaseInsensitive)) target += extension;
    lastExportFolder() = QFileInfo(target).absolutePath();
    return target;
}

void GridTableView::exportToXlsx(const QString& path) {
    const QString target = path.isEmpty() ? askExportPath(true) : path;
    if (!target.isEmpty()) exportTo(target, true);
}

void GridTableView::exportToCsv(const QString& path) {
    const QString target = path.isEmpty() ? askExportPath(false) : path;
    if (!target.isEmpty()) exportTo(target, false);
}

void GridTableView::exportTo(const QString& path, bool xlsx) {
    // The grouped columns first (their values would be lost with the groups), then the shown
    // ones in their order.
    std::vector<ExportColumn> columns;
    const double zero = QFontMetrics(contentFont()).horizontalAdvance(QLatin1Char('0'));
    for (const SortLevel& g : rows_.groupLevels())
        columns.push_back({g.column, columns_[g.column].fieldName, bestFitWidth(g.column) / zero});
    for (int c : visibleColumns())
        columns.push_back({c, columns_[c].fieldName, header_->sectionSize(c) / zero});
    // A progress bar with Cancel shows once the export has taken a second.
    const int total = rows_.rowCount();
    QProgressDialog progress(
        QString("Exporting %1 rows...").arg(QString::fromStdString(groupDigits(total, regional_))),
        "Cancel", 0, total + 1, this);
    progress.setObjectName("exportProgress");
    progress.setWindowTitle(xlsx ? "Export to Excel" : "Export to CSV");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto step = [&](int done, int) {
        if (done == total) progress.setLabelText("Writing the file...");
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    const std::string file = path.toStdString();
    if (xlsx)
        exportXlsx(rows_, columns, file, step);
    else
        exportCsv(rows_, columns, file, step);
    progress.close();
}

// ---- input ----

void GridTableView::mousePressEvent(QMouseEvent* event) {
    QPoint pos = event->position().toPoint();
    int i = displayIndexAt(pos.y());
    if (i >= 0 && event->button() == Qt::RightButton) {
        // The menu is for the row under the mouse: it becomes current unless it is selected.
        const int row = resultRowOf(i);
        if (row < 0 || !isRowSelected(row)) moveCurrentTo(i, Qt::NoModifier);
        if (int column = columnAt(pos.x()); column >= 0) setFocusedColumn(column);
        return;
    }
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
    } else if (int column = columnAt(pos.x()); column >= 0) {
        setFocusedColumn(column);
    }
    moveCurrentTo(i, event->modifiers());
}

void GridTableView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        int i = displayIndexAt(
            std::clamp(event->position().toPoint().y(), 0, viewport()->height() - 1));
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

bool GridTableView::event(QEvent* event) {
    // Keys the rows use themselves come to them before any shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Find) || key->matches(QKeySequence::Copy) ||
            key->key() == Qt::Key_F3 || (key->key() == Qt::Key_Escape && !incText_.isEmpty())) {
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
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    int cur = std::max(current_, 0);
    GridRows::Item it = rows_.displayItem(cur);
    // Incremental search: typed text looked for in the focused column; Backspace takes a
    // letter back, Ctrl+Down and Ctrl+Up go to the next and previous value starting so.
    if (!incText_.isEmpty()) {
        if (key == Qt::Key_Backspace) {
            incrementalSearch(incText_.chopped(1));
            return;
        }
        if (key == Qt::Key_Escape) {
            incrementalSearch(QString());
            return;
        }
        if ((mods & Qt::ControlModifier) && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            const int n = rows_.rowCount(), p = rows_.positionAt(current_);
            const bool down = key == Qt::Key_Down;
            const int found =
                incFinder_.find(down ? (p + 1) % n : (p <= 0 ? n - 1 : p - 1), !down, true);
            if (found >= 0) setCurrentPosition(found);
            return;
        }
    }
    const QString text = event->text();
    const bool groupKey = it.group && (key == Qt::Key_Plus || key == Qt::Key_Minus);
    if (!text.isEmpty() && text[0].isPrint() && !groupKey &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && focusColumn_ >= 0 &&
        !(key == Qt::Key_Space && incText_.isEmpty())) {
        incrementalSearch(incText_ + text);
        return;
    }
    if (!incText_.isEmpty()) incrementalSearch(QString());
    Qt::KeyboardModifiers shift = mods & Qt::ShiftModifier;
    switch (key) {
        case Qt::Key_Up:
            moveCurrentTo(std::max(0, cur - 1), shift);
            break;
        case Qt::Key_Down:
            moveCurrentTo(std::min(count - 1, cur + 1), shift);
            break;
        case Qt::Key_PageUp:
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
    accessible::currentChanged(this);
}

void GridTableView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

}  // namespace vantrel::grid

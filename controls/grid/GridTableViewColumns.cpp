// GridTableView's columns: adding, hiding, showing and moving them, their widths (the width rule
// and best fit), and sorting, filtering and grouping the rows by them. The rest of the view is
// in GridTableView.cpp.
#include <QPoint>
#include <QRect>
#include <algorithm>

#include "controls/grid/GridFilterPopup.h"
#include "controls/grid/GridFooter.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridHeaderModel.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

// ---- columns ----

int GridTableView::addColumn(const std::string& name, const std::string& fieldName, int width) {
    GridColumn c;
    c.name = name;
    c.fieldName = fieldName;
    c.width = width;
    columns_.push_back(c);
    // widthSetByUser_ and hidden_ are indexed by column just like columns_, so each add pushes
    // onto all three; the other methods index them by c without checking their sizes.
    widthSetByUser_.push_back(false);
    hidden_.push_back(false);
    headerModel_->appendColumn(fieldName);
    int index = columnCount() - 1;
    // settingWidths_ stays set while the section is resized, so onSectionResized does not mark
    // this width as set by the user. Width -1 starts at kDefaultColumnWidth (64) until applyWidths
    // works out the rule width.
    settingWidths_ = true;
    header_->resizeSection(index, width >= 0 ? width : kDefaultColumnWidth);
    settingWidths_ = false;
    // Once a result is shown, the new column has to be bound to it by name straight away.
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

// This reads the header's hidden state, which covers grouped columns as well as those the user
// took out; isColumnHidden only reports the second kind.
bool GridTableView::isColumnVisible(int c) const { return !header_->isSectionHidden(c); }

std::vector<int> GridTableView::visibleColumns() const {
    std::vector<int> out;
    // The loop walks the visual positions and maps each one to its logical index, so the output
    // comes back in display order and skips hidden sections.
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
    // Any resize made outside a settingWidths_ block counts as the user's, and applyWidths then
    // leaves that column alone. Such resizes include a drag, setColumnWidth and bestFit.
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
    // When the focused column has just left the row area, focus moves to the first visible column
    // in display order, or to -1 if none is shown.
    if (focusColumn_ >= 0 && !isColumnVisible(focusColumn_)) {
        const std::vector<int> shown = visibleColumns();
        focusColumn_ = shown.empty() ? -1 : shown.front();
        emit focusedColumnChanged();
    }
    // The search covers the visible columns, so the matches are rebuilt without moving the current
    // row.
    if (!search_.text().isEmpty()) rebuildFinder(false);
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
    // Visual -1 clamps to 0 and anything past the end clamps to count. When the column sits before
    // the target, taking it out shifts the target left by one. Example: from 1 and visual 4 moves
    // it to 3, just before the column that was at 4.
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
    const int header = header_->captionWidth(c);
    // A check column fits its caption, with 20 pixels as the lower bound; its values have no text
    // to measure.
    if (columns_[c].kind == CellKind::Check) return std::max(header, 20);
    return std::max(header, painter_.textWidth(c));
}

void GridTableView::bestFit(int c) {
    if (c < 0 || c >= columnCount()) return;
    // This goes through setColumnWidth outside settingWidths_, so a best-fit width counts as set
    // by the user and survives later applyWidths calls.
    setColumnWidth(c, bestFitWidth(c));
}

void GridTableView::bestFitAll() {
    // Only visible columns are fitted. Grouped and user-hidden columns keep their widths.
    for (int c : visibleColumns()) bestFit(c);
}

// The width rule: a set width stands; otherwise the result column's display width in
// characters times the width of "0" in the content font, plus 4; 64 before the first load
// and for a column the result lacks.
void GridTableView::applyWidths() {
    int zero = QFontMetrics(contentFont()).horizontalAdvance(QLatin1Char('0'));
    const pg::Columns& r = rows_.columns();
    settingWidths_ = true;
    for (int c = 0; c < columnCount(); ++c) {
        const GridColumn& col = columns_[c];
        // A width given to addColumn, or one the user has set, stands as it is.
        if (col.width >= 0 || widthSetByUser_[c]) continue;
        int w = kDefaultColumnWidth;
        if (loaded_ && col.field >= 0)
            w = displayWidthChars(r.columnType(col.field), r.columnModifier(col.field)) * zero + 4;
        header_->resizeSection(c, w);
    }
    settingWidths_ = false;
}

// ---- sorting, filtering, grouping ----

void GridTableView::onSectionClicked(int logical) {
    // A click the header reports as suppressed does not sort.
    if (header_->takeSuppressedClick()) return;
    Qt::KeyboardModifiers m = header_->lastModifiers();
    // Ctrl+click takes the column out of the sort, Shift+click adds or reverses a level, and a
    // plain click replaces every level.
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
        // Trace: with levels [(A, asc), (B, desc)], a plain click on B gives [(B, asc)] and one on
        // C gives [(C, asc)]. With Shift, a click on B flips it in place and a click on C appends
        // (C, asc).
        bool descending = it != levels.end() && !it->descending;
        levels = {{column, descending}};
    }
    setSortLevels(std::move(levels));
}

void GridTableView::setSortLevels(std::vector<SortLevel> levels) {
    // The current result row is taken before the rows change, so afterRowsChanged can find it
    // again at its new display position.
    int keep = currentRecord();
    rows_.setSortLevels(std::move(levels));
    afterRowsChanged(keep);
}

void GridTableView::clearSort(int column) {
    std::vector<SortLevel> levels = rows_.sortLevels();
    // An unsorted column leaves the levels unchanged, but the rows are still re-sorted and
    // refreshed.
    std::erase_if(levels, [&](const SortLevel& l) { return l.column == column; });
    setSortLevels(std::move(levels));
}

void GridTableView::setGroupLevels(std::vector<SortLevel> levels) {
    int keep = currentRecord();
    rows_.setGroupLevels(std::move(levels));
    // Sections are hidden or shown before the rows are refreshed, since a grouped column leaves
    // the row area.
    applySectionVisibility();
    afterRowsChanged(keep);
}

void GridTableView::groupByColumn(int column, int level) {
    if (column < 0 || column >= columnCount()) return;
    std::vector<SortLevel> levels = rows_.groupLevels();
    // A column can be grouped only once; grouping it again does nothing.
    if (std::any_of(levels.begin(), levels.end(),
                    [&](const SortLevel& l) { return l.column == column; }))
        return;
    // A column sorted descending keeps its direction as a group.
    bool descending = false;
    for (const SortLevel& s : rows_.sortLevels())
        if (s.column == column) descending = s.descending;
    // A level that is negative or past the end appends the new group as the innermost one.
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
    // The clamp happens after the erase, so for [A, B, C], moving from 0 to 2 gives [B, C, A], and
    // any larger target also appends.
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
            // Example: values {A} alone give "articol = 'A'". Values {A, B} plus blanks give
            // "articol in ('A', 'B', (Blanks))".
            parts << (values.size() == 1 && !f.blanks ? name + " = " + values.front()
                                                      : name + " in (" + values.join(", ") + ")");
        }
        if (f.nonBlanks) parts << name + " is not blank";
        if (!f.condition.empty()) {
            QString cond = QString::fromStdString(f.condition).trimmed();
            // A condition starting with =, < or > or with "between " reads as an operator
            // expression; any other text is shown as a substring match.
            bool hasOp = cond.startsWith('=') || cond.startsWith('<') || cond.startsWith('>') ||
                         cond.startsWith(QLatin1String("between "), Qt::CaseInsensitive);
            parts << (hasOp ? name + " " + cond : name + " contains '" + cond + "'");
        }
    }
    // The descriptions of all columns' filters are joined with " and ", so no filters give an
    // empty string.
    return parts.join(" and ");
}

void GridTableView::setGroupExpanded(int displayIndex, bool expanded) {
    if (displayIndex < 0 || displayIndex >= rows_.displayCount()) return;
    GridRows::Item it = rows_.displayItem(displayIndex);
    if (!it.group) return;
    rows_.setExpanded(it.index, expanded);
    // Expanding or collapsing changes the rows below the group only, so the group row keeps its
    // display index. Just the scroll range and the painting are refreshed here.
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
    // This passes -1 instead of the current record, because after a collapse the data rows sit
    // inside closed groups.
    afterRowsChanged(-1);
}

void GridTableView::onFilterButton(int logical) { openFilterPopup(logical); }

GridFilterPopup* GridTableView::filterPopup() const { return popup_; }

void GridTableView::openFilterPopup(int logical) {
    // Only one drop-down is open at a time. popup_ is a QPointer, so it reads null once the popup
    // object is deleted.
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
    // The sum covers the rows' and the selection's own counts plus the capacity of the column
    // vector. widthSetByUser_, hidden_ and the result are not counted.
    return rows_.memoryBytes() + selection_.memoryBytes() +
           columns_.capacity() * sizeof(GridColumn);
}

}  // namespace vantrel::grid

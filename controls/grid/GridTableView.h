#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

#include <string>
#include <string_view>
#include <vector>

#include "common/RegionalSettings.h"
#include "controls/grid/GridColumn.h"
#include "controls/grid/GridDataSource.h"
#include "controls/grid/GridRows.h"
#include "controls/grid/GridStyleSheet.h"

class QWidget;

namespace vantrel::grid {

class GridHeader;
class GridHeaderModel;
class GridFilterPopup;

// A read-only table view over a fetched result. Rows are read in place from the result and
// painted with uniform heights; sorting, filtering and grouping work on the view's own index of
// row numbers and never change the data or ask the server again.
class GridTableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kIndicatorWidth = 12;
    static constexpr int kGroupIndent = 18;
    static constexpr int kDefaultColumnWidth = 64;

    explicit GridTableView(QWidget* parent = nullptr);
    ~GridTableView() override;

    // Columns, bound by result column name; width -1 takes the width from the result.
    int addColumn(const std::string& name, const std::string& fieldName, int width = -1);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    const GridColumn& column(int c) const { return columns_[c]; }
    int columnIndex(std::string_view name) const;  // by component name, -1 when none
    int columnWidth(int c) const;
    bool isColumnVisible(int c) const;
    // Visible columns in their display order.
    std::vector<int> visibleColumns() const;
    void moveColumn(int fromVisual, int toVisual);
    void setColumnWidth(int c, int width);

    void setDataSource(GridDataSource* source);
    GridDataSource* dataSource() const { return source_; }
    // Shows a result (binding the columns by name), or no rows.
    void setResult(pg::Result result);
    void clear();
    const GridRows& rows() const { return rows_; }

    void setStyles(const GridStyleSheet& styles);
    const GridStyleSheet& styles() const { return styles_; }
    void setRegionalSettings(const RegionalSettings& settings);
    QFont contentFont() const;
    QFont headerFont() const;
    int rowHeight() const { return rowHeight_; }
    int headerHeight() const;

    // Sorting as a header click does it: a click sorts by this column alone (a second click
    // reverses it); with addLevel (Shift) the column is added as a further level.
    void sortByColumnClick(int column, bool addLevel);
    void setSortLevels(std::vector<SortLevel> levels);
    void clearSort(int column);
    void groupByColumn(int column, int level = -1);
    void ungroupColumn(int column);
    void setGroupLevels(std::vector<SortLevel> levels);
    void moveGroupLevel(int from, int to);
    void toggleGroupDirection(int level);
    void setColumnFilter(int column, ColumnFilter filter);
    void clearFilters();
    // Describes the active filter, for example: articol in ('A', 'B') and obs contains 'x'.
    QString filterText() const;
    void setGroupExpanded(int displayIndex, bool expanded);
    void expandAll();
    void collapseAll();

    // The current row: a display index (group or data row), -1 when there are no rows.
    int currentIndex() const { return current_; }
    void setCurrentIndex(int displayIndex);
    // The result row of the current data row (-1 for a group row or none).
    int currentRecord() const;
    // Makes a data position current, expanding the groups that hide it.
    void setCurrentPosition(int position);
    // Makes a result row current when it is shown; false when filtered out.
    bool setCurrentRecord(int row);
    void moveFirst();
    void movePrior();
    void moveNext();
    void moveLast();
    // The navigator's information: the current row's number from 1, "of" and the row count.
    QString infoText() const;

    void selectAll();
    void clearSelection();
    bool isRowSelected(int row) const;
    // The selected rows (or the current one) as tab-separated text with a header line.
    QString selectionText() const;
    void copySelection() const;

    // The text a cell shows (check cells: the regional words for true and false).
    QString cellText(int row, int column) const;
    // The text a non-null value of a column shows.
    QString valueText(int column, std::string_view raw) const;
    QString groupRowText(int group) const;

    GridHeader* header() const { return header_; }
    // The filter drop-down while it is open.
    GridFilterPopup* filterPopup() const;
    // Opens the filter drop-down of a column, as its header button does.
    void openFilterPopup(int column);
    void setGroupDropTarget(QWidget* target);
    // Bytes the view holds beyond the result.
    std::size_t memoryBytes() const;

signals:
    void currentChanged();
    void rowsChanged();  // new data, sort, filter, grouping or expansion

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void rebind();
    void applyWidths();
    void afterRowsChanged(int keepRow);
    void updateGeometries();
    void updateScrollBars();
    void ensureVisible(int displayIndex);
    int cellsLeft() const;
    int displayIndexAt(int y) const;
    int pageRows() const;
    void onSectionClicked(int logical);
    void onSectionResized(int logical, int oldSize, int newSize);
    void onFilterButton(int logical);
    void selectOnly(int displayIndex);
    void selectRange(int fromDisplay, int toDisplay);
    void moveCurrentTo(int displayIndex, Qt::KeyboardModifiers modifiers);
    void paintDataRow(QPainter& p, int y, int position, int level, bool current);
    void paintGroupRow(QPainter& p, int y, int group, int level, bool current);
    QRect expandButtonRect(int y, int level) const;
    int resultRowOf(int displayIndex) const;
    void updateRowHeight();

    std::vector<GridColumn> columns_;
    std::vector<bool> widthSetByUser_;
    GridRows rows_;
    GridStyleSheet styles_;
    RegionalSettings regional_;
    GridHeaderModel* headerModel_ = nullptr;
    GridHeader* header_ = nullptr;
    QWidget* corner_ = nullptr;
    QPointer<GridDataSource> source_;
    QPointer<GridFilterPopup> popup_;
    bool loaded_ = false;
    int rowHeight_ = 18;
    int current_ = -1;
    int anchor_ = -1;  // display index where a Shift selection starts
    std::vector<bool> selected_;  // by result row
    bool settingWidths_ = false;
};

}  // namespace vantrel::grid

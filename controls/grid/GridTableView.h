#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <string>
#include <string_view>
#include <vector>

#include "common/GridStyleSheet.h"
#include "common/RegionalSettings.h"
#include "controls/grid/GridColumn.h"
#include "controls/grid/GridDataSource.h"
#include "controls/grid/GridMenus.h"
#include "controls/grid/GridRowPainter.h"
#include "controls/grid/GridRows.h"
#include "controls/grid/GridSearch.h"
#include "controls/grid/GridSelection.h"

class QWidget;

namespace vantrel::grid {

class GridHeader;
class GridHeaderModel;
class GridFilterPopup;
class GridFooter;
class GridColumnChooser;

// A read-only table view over a fetched result. Rows are read in place from the result and
// painted with uniform heights; sorting, filtering and grouping work on the view's own index of
// row numbers and never change the data or ask the server again.
//
// The view holds the columns, the geometry and the current row and turns events into actions;
// as Qt's item views do, it leaves the rest to parts of its own: the selection (GridSelection)
// and the searches (GridSearch), plain C++ over its rows; the menus and the export glue
// (GridMenus); and the painting of the rows (GridRowPainter). The functions below that only
// pass a call on to a part are kept for the program's and the tests' sake.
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
    // Columns the user took out of the view (the column chooser lists them).
    bool isColumnHidden(int c) const;
    void setColumnHidden(int c, bool hidden);
    // Brings a hidden column back before a visual position.
    void showColumnAt(int c, int visual);
    std::vector<int> hiddenColumns() const;

    // Best fit: the width that shows the widest text of the column over all rows shown (not
    // only those on screen) and its whole header.
    int bestFitWidth(int c) const;
    void bestFit(int c);
    void bestFitAll();

    void setDataSource(GridDataSource* source);
    GridDataSource* dataSource() const { return source_; }
    // Shows a result (binding the columns by name), or no rows; its values are read in place.
    void setResult(pg::Result result);
    // Shows rows held by column (binding the columns by name); null for no rows.
    void setColumns(std::shared_ptr<const pg::Columns> columns);
    void clear();
    // Whether a result is shown (it may have no rows).
    bool isLoaded() const { return loaded_; }
    // Whether the rows shown are still arriving, or were stopped part way (see GridDataSource).
    LoadState loadState() const { return loadState_; }
    const GridRows& rows() const { return rows_; }
    const GridSelection& selection() const { return selection_; }
    const GridSearch& search() const { return search_; }
    GridMenus& menus() { return menus_; }

    void setStyles(const GridStyleSheet& styles);
    const GridStyleSheet& styles() const { return styles_; }
    void setRegionalSettings(const RegionalSettings& settings);
    const RegionalSettings& regionalSettings() const { return regional_; }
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

    // The focused cell is in the current row and this column (-1: none); Left and Right move it.
    int focusedColumn() const { return focusColumn_; }
    void setFocusedColumn(int column);

    // The selection (see GridSelection), repainted and signalled.
    void selectAll();
    bool isRowSelected(int row) const { return selection_.isSelected(row); }
    int selectedCount() const { return selection_.count(); }
    // Adds a display row to the selection or takes it out (a group row: its rows).
    void selectDisplayRow(int displayIndex, bool select);
    // Several rows selected (or none current): those rows as tab-separated text with a header
    // line, the grouped columns first; else the group row's text or the focused cell's.
    QString copyText() const;
    void copySelection() const;

    // The find panel's search (see GridSearch): every visible column, as shown, without regard
    // to letter case. Setting a text highlights every match and moves to the first one.
    void setFindText(const QString& text);
    // Gets the rows ready to be searched, a slice between events at a time (when the find
    // panel opens); with wait, all at once.
    void prepareFind(bool wait = false) { search_.prepare(wait); }
    QString findText() const { return search_.text(); }
    // Moves to the next or previous row that matches, going round at the ends.
    bool findNext();
    bool findPrevious();
    // The number of matching rows, counted once per search.
    int findMatchCount() const { return search_.matchCount(); }
    // "n of N matches", empty while there is no search.
    QString findStatusText() const { return search_.statusText(current_, regional_); }
    // Incremental search: text typed while the rows have the focus, looked for at the start of
    // the focused column's values from the current row on.
    QString incrementalText() const { return search_.incrementalText(); }

    // The header menu of a column at a point of the screen (see GridMenus).
    void showHeaderMenu(int logical, QPoint globalPos);

    void setGroupByBox(QWidget* box);
    QWidget* groupByBox() const { return groupByBox_; }
    bool isGroupByBoxVisible() const;
    void setGroupByBoxVisible(bool visible);
    GridColumnChooser* columnChooser();
    bool isColumnChooserVisible() const;
    void setColumnChooserVisible(bool visible);
    GridFooter* footer() const { return footer_; }
    bool isFooterVisible() const;
    void setFooterVisible(bool visible);

    // Exports the rows as shown (filter and sort applied, groups flattened in group order, the
    // grouped columns first and then the visible ones in their order, with their headers).
    // Throws vantrel::Error when the file cannot be written. Asks for a file name when none
    // is given.
    void exportToXlsx(const QString& path = {}) { menus_.exportRows(path, true); }
    void exportToCsv(const QString& path = {}) { menus_.exportRows(path, false); }
    // The name the save dialog proposes: this, an underscore and today's date
    // ("serial_no_2024-01-31.xlsx"). The dialog opens in the folder of the last export of this
    // run, else in the user's documents folder.
    void setExportName(const QString& name) { menus_.setExportName(name); }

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

    int cellsLeft() const;
    // The display row and the column at a point of the viewport (-1 for none).
    int displayIndexAt(int y) const;
    int columnAt(int x) const;
    // A cell's rectangle in the viewport (a group row's: the whole row); empty when it is not on
    // screen.
    QRect cellRect(int displayIndex, int column) const;
    // The expand button of a group row of a grouping level at the height y of the viewport.
    QRect expandButtonRect(int y, int level) const;

  signals:
    void currentChanged();
    void rowsChanged();     // new data, sort, filter, grouping or expansion
    void columnsChanged();  // a column hidden, shown or moved
    void selectionChanged();
    void focusedColumnChanged();
    void findRequested();  // Ctrl+F
    void findChanged();    // the find text, its matches or the current match

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void rebind();
    // Binds the grid's columns to rows by name; result only kept for rows().result().
    void bind(std::shared_ptr<const pg::Columns> columns, pg::Result result, LoadState state);
    void rowsArrived();
    void endLoading(LoadState state);
    void applyWidths();
    void afterRowsChanged(int keepRow);
    void updateGeometries();
    void updateScrollBars();
    void ensureVisible(int displayIndex);
    void ensureColumnVisible(int column);
    void applySectionVisibility();
    void moveFocusedColumn(int step);
    void selectionTouched();
    void rebuildFinder(bool moveToFirst);
    bool goToMatch(int position);
    void incrementalSearch(const QString& text);
    void showRowsMenu(QPoint globalPos);
    int pageRows() const;
    void onSectionClicked(int logical);
    void onSectionResized(int logical, int oldSize, int newSize);
    void onFilterButton(int logical);
    void moveCurrentTo(int displayIndex, Qt::KeyboardModifiers modifiers);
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
    LoadState loadState_ = LoadState::Complete;
    int rowHeight_ = 18;
    int current_ = -1;
    GridSelection selection_{rows_};
    GridSearch search_{rows_};
    GridMenus menus_{this};
    GridRowPainter painter_{*this};
    bool settingWidths_ = false;
    std::vector<bool> hidden_;  // by the user, by column
    int focusColumn_ = -1;
    QWidget* groupByBox_ = nullptr;
    GridColumnChooser* chooser_ = nullptr;
    GridFooter* footer_ = nullptr;
    bool footerVisible_ = true;
};

}  // namespace vantrel::grid

#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "common/RegionalSettings.h"
#include "serial/workbook/Workbook.h"

class QTabBar;
class QMenu;

namespace vantrel::spreadsheet {

class SheetTableView;
class SpreadsheetModel;

// Shows a workbook: a tab for every visible sheet (the selected tab is the active sheet),
// column letters and row numbers, the cells' texts, the widths and heights the file sets (a
// row whose height was not set by hand grows to its wrapped texts), the panes it froze.
// Cells can be typed into, cleared, copied and pasted; rows and columns inserted, deleted
// and resized; rows sorted by a column. A protected sheet refuses every change of a locked
// cell with the protection message and every change of its rows and columns, while
// selecting, copying and scrolling stay possible.
//
// Before any load it holds one empty sheet named "Sheet1".
//
// It is one stop in its window's Tab order (the cells; see SheetTableView for the keys).
class SpreadsheetView : public QWidget {
    Q_OBJECT
  public:
    explicit SpreadsheetView(QWidget* parent = nullptr);
    ~SpreadsheetView() override;

    const workbook::Workbook& workbook() const { return wb_; }

    // Reads the .xlsx file and shows it. When reading fails the workbook shown before stays,
    // with its protection and active sheet, and the reader's vantrel::Error propagates.
    void load(const std::string& path);

    int activeSheet() const { return wb_.activeSheet(); }
    // Selects the sheet's tab (a hidden sheet has none and is not selected).
    void setActiveSheet(int sheet);
    // Selects the tab step places after the current one (negative: before it), round the ends
    // when wrap is set, else stopping at the first or last tab.
    void stepSheet(int step, bool wrap);
    void protectSheet(int sheet);
    bool isSheetProtected(int sheet) const { return wb_.isProtected(sheet); }

    void setRegionalSettings(const RegionalSettings& settings);
    const RegionalSettings& regionalSettings() const;

    // Changes of the active sheet as the user makes them. A refused change shows its message
    // in the application-wide box and returns false.
    bool enterText(int row, int column, const QString& typed);
    bool clearCells(int row0, int column0, int row1, int column1);
    bool insertRows(int row, int count = 1);
    bool deleteRows(int row, int count = 1);
    bool insertColumns(int column, int count = 1);
    bool deleteColumns(int column, int count = 1);
    bool resizeColumn(int column, int pixels);
    bool resizeRow(int row, int pixels);
    bool sortRows(int row0, int row1, int column, bool ascending);
    // Pastes tab-separated lines at (row, column); refused whole when a target cell is locked
    // on a protected sheet.
    bool pasteText(int row, int column, const QString& text);

    // The selected cells of the active sheet's used range as tab-separated lines.
    QString selectedText() const;

    SheetTableView* table() const { return table_; }
    QTabBar* tabBar() const { return tabs_; }

    // The width of a digit of the default font in pixels: the unit of the file's column
    // widths, which the view converts with its own font's widest digit (digitWidth) so that a
    // column laid out for ten digits shows ten digits.
    static constexpr double kDigitWidth = 7.0;
    double digitWidth() const;
    // Pixel sizes used where the file sets none, and the conversions from the file's units.
    static int columnPixels(double characters, double digitWidth = kDigitWidth);
    static double columnCharacters(int pixels, double digitWidth = kDigitWidth);
    static int rowPixels(double points);
    static double rowPoints(int pixels);

  signals:
    void activeSheetChanged(int sheet);

  private:
    template <class Change>
    bool change(Change&& apply, bool structural);
    bool cellEditable(int row, int column, bool tell);
    void showWorkbook();
    void showSheet(int sheet);
    void applyLayout();
    void fitWrappedRows();
    void updateResizeModes();
    // Lets the grid reach a screen past the used range and the current cell.
    void updateReach();
    void onTabChanged(int tab);
    void onSectionResized(Qt::Orientation orientation, int section, int newSize);
    void showContextMenu(const QPoint& pos);
    void copySelection();
    void pasteClipboard();
    void clearSelection();
    struct Bounds {
        int row0 = 0, column0 = 0, row1 = -1, column1 = -1;
        bool empty() const { return row1 < row0 || column1 < column0; }
    };
    Bounds selectionBounds(bool clipToUsedRange) const;

    workbook::Workbook wb_;
    SpreadsheetModel* model_;
    SheetTableView* table_;
    QTabBar* tabs_;
    std::vector<int> tabSheets_;  // sheet index of each tab
    bool applyingLayout_ = false;
    bool switchingTabs_ = false;
};

}  // namespace vantrel::spreadsheet

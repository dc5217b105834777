#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <functional>
#include <vector>

#include "common/RegionalSettings.h"
#include "serial/workbook/CellDisplay.h"
#include "serial/workbook/Workbook.h"

namespace vantrel::workbook {
class Workbook;
}

namespace vantrel::spreadsheet {

// One sheet of a workbook as a table, asking the workbook only for the cells a view paints.
// The table reaches one screen past the sheet's used range (and past the cell the user went
// to), as a spreadsheet program's scroll range does, up to the full grid of a worksheet
// (1 048 576 rows by 16 384 columns).
class SpreadsheetModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int maxRows = 1048576;
    static constexpr int maxColumns = 16384;

    // Beside the display text (the value as its number format writes it), what a view needs
    // to show a number that does not fit, and the cell's full text.
    enum Role {
        // How the display text gives way in a narrow cell: a workbook::DisplayedText::Fit.
        FitRole = Qt::UserRole + 1,
        // The value of a cell that shows a number in general form (a double), else nothing.
        GeneralNumberRole,
        // The cell text the import sends (the full value, for the tooltip).
        FullTextRole,
    };

    explicit SpreadsheetModel(QObject* parent = nullptr);

    // Shows sheet of wb (null: an empty model). The model does not own the workbook.
    void setSheet(const workbook::Workbook* wb, int sheet);
    int sheet() const { return sheet_; }
    void setRegionalSettings(const RegionalSettings& settings);
    const RegionalSettings& regionalSettings() const { return settings_; }

    // How far past the used range the table reaches: a screen of rows and of columns past
    // the used range, or past the furthest cell (row, column) given since the sheet was
    // shown. The table only grows, until the sheet is shown anew or its rows and columns
    // move.
    void setReach(int screenRows, int screenColumns, int row, int column);
    // The sheet's used range: rows up to its last row, columns up to its last column.
    int usedRows() const;
    int usedColumns() const;

    // Tells the views that every cell may have changed (an edit recomputes formulas).
    void cellsChanged();
    // Tells the views that rows or columns moved (insert, delete, sort).
    void structureChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An editor's text goes to the input handler, which decides what the cell becomes.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    using InputHandler = std::function<bool(int row, int column, const QString& text)>;
    void setInputHandler(InputHandler handler) { input_ = std::move(handler); }

    // The font of cells in the workbook's default font; a cell's own font differs from it.
    void setBaseFont(const QFont& font) { baseFont_ = font; }
    // The style a cell is painted with (its own, or its row's or column's).
    const workbook::CellStyle& cellStyle(int row, int column) const;
    // True for a cell that shows a text (a text, or a formula's text), which may reach over
    // the empty cells beside it.
    bool showsText(int row, int column) const;
    // The nearest column before (after) column in row holding a value, or -1.
    int filledColumnBefore(int row, int column) const;
    int filledColumnAfter(int row, int column) const;

    // "A", "B", ... "Z", "AA", ... "XFD".
    static QString columnName(int column);

  private:
    // The row and column counts the reach gives for the sheet as it is now.
    int wantedRows() const;
    int wantedColumns() const;
    // Appends rows and columns to match the reach.
    void fitToReach();
    // The cell as shown; the last one asked for is kept, as a view asks for several roles of
    // a cell in turn.
    const workbook::DisplayedText& displayed(int row, int column) const;
    void forgetDisplayed() { cachedRow_ = filledRow_ = -1; }
    // The columns of row holding a value, in order; the last row asked for is kept, as a
    // view paints a row's cells in turn.
    const std::vector<int>& filledColumns(int row) const;

    const workbook::Workbook* wb_ = nullptr;
    int sheet_ = 0;
    RegionalSettings settings_;
    InputHandler input_;
    int rows_ = 0, columns_ = 0;
    int screenRows_ = 1, screenColumns_ = 1;
    int reachRow_ = 0, reachColumn_ = 0;
    QFont baseFont_;
    mutable int cachedRow_ = -1, cachedColumn_ = -1;
    mutable workbook::DisplayedText cached_;
    mutable int filledRow_ = -1;
    mutable std::vector<int> filled_;
};

}  // namespace vantrel::spreadsheet

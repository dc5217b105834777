#pragma once

#include <QAbstractTableModel>

#include <functional>

#include "common/RegionalSettings.h"

namespace vantrel::workbook {
class Workbook;
}

namespace vantrel::spreadsheet {

// One sheet of a workbook as a table: the full grid of a worksheet (1 048 576 rows by
// 16 384 columns), asking the workbook only for the cells a view paints.
class SpreadsheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int maxRows = 1048576;
    static constexpr int maxColumns = 16384;

    explicit SpreadsheetModel(QObject* parent = nullptr);

    // Shows sheet of wb (null: an empty model). The model does not own the workbook.
    void setSheet(const workbook::Workbook* wb, int sheet);
    int sheet() const { return sheet_; }
    void setRegionalSettings(const RegionalSettings& settings);
    const RegionalSettings& regionalSettings() const { return settings_; }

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

    // "A", "B", ... "Z", "AA", ... "XFD".
    static QString columnName(int column);

private:
    const workbook::Workbook* wb_ = nullptr;
    int sheet_ = 0;
    RegionalSettings settings_;
    InputHandler input_;
};

}  // namespace vantrel::spreadsheet

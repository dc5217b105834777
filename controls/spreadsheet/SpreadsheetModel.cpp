#include "controls/spreadsheet/SpreadsheetModel.h"

#include "serial/workbook/Workbook.h"

namespace vantrel::spreadsheet {

using workbook::CellKind;
using workbook::Value;

SpreadsheetModel::SpreadsheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SpreadsheetModel::setSheet(const workbook::Workbook* wb, int sheet) {
    beginResetModel();
    wb_ = wb;
    sheet_ = sheet;
    endResetModel();
}

void SpreadsheetModel::setRegionalSettings(const RegionalSettings& settings) {
    settings_ = settings;
    cellsChanged();
}

void SpreadsheetModel::cellsChanged() {
    if (wb_) emit dataChanged(index(0, 0), index(maxRows - 1, maxColumns - 1));
}

void SpreadsheetModel::structureChanged() {
    beginResetModel();
    endResetModel();
}

int SpreadsheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !wb_ ? 0 : maxRows;
}

int SpreadsheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !wb_ ? 0 : maxColumns;
}

QVariant SpreadsheetModel::data(const QModelIndex& index, int role) const {
    if (!wb_ || !index.isValid()) return {};
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        std::string scratch;
        return QString::fromUtf8(wb_->cellText(sheet_, row, column, settings_, scratch));
    }
    case Qt::EditRole:
        if (wb_->cellKind(sheet_, row, column) == CellKind::Formula)
            return QString::fromStdString("=" + wb_->formulaText(sheet_, row, column));
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole: {
        // Numbers lean right, everything else left, as in any spreadsheet.
        const CellKind kind = wb_->cellKind(sheet_, row, column);
        const bool number =
            kind == CellKind::Number ||
            (kind == CellKind::Formula && !wb_->showFormulas(sheet_) &&
             wb_->cellValue(sheet_, row, column).type == Value::Type::Number);
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return {};
    }
}

QVariant SpreadsheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    return orientation == Qt::Horizontal ? columnName(section) : QString::number(section + 1);
}

Qt::ItemFlags SpreadsheetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Whether a cell may change is decided by the view, which tells the user why not.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool SpreadsheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!wb_ || !index.isValid() || role != Qt::EditRole || !input_) return false;
    return input_(index.row(), index.column(), value.toString());
}

QString SpreadsheetModel::columnName(int column) {
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26) name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

}  // namespace vantrel::spreadsheet

#include "controls/spreadsheet/SpreadsheetModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "serial/workbook/Workbook.h"

namespace vantrel::spreadsheet {

using workbook::CellKind;
using workbook::NumberClass;
using workbook::Value;

SpreadsheetModel::SpreadsheetModel(QObject* parent) : QAbstractTableModel(parent) {}

void SpreadsheetModel::setSheet(const workbook::Workbook* wb, int sheet) {
    beginResetModel();
    wb_ = wb;
    sheet_ = sheet;
    reachRow_ = reachColumn_ = 0;
    rows_ = wantedRows();
    columns_ = wantedColumns();
    endResetModel();
}

int SpreadsheetModel::usedRows() const { return wb_ ? wb_->rowCount(sheet_) : 0; }

int SpreadsheetModel::usedColumns() const { return wb_ ? wb_->columnCount(sheet_) : 0; }

int SpreadsheetModel::wantedRows() const {
    if (!wb_) return 0;
    const long long rows =
        static_cast<long long>(std::max(usedRows(), reachRow_ + 1)) + std::max(screenRows_, 1);
    return static_cast<int>(std::min<long long>(rows, maxRows));
}

int SpreadsheetModel::wantedColumns() const {
    if (!wb_) return 0;
    const long long columns = static_cast<long long>(std::max(usedColumns(), reachColumn_ + 1)) +
                              std::max(screenColumns_, 1);
    return static_cast<int>(std::min<long long>(columns, maxColumns));
}

void SpreadsheetModel::setReach(int screenRows, int screenColumns, int row, int column) {
    screenRows_ = screenRows;
    screenColumns_ = screenColumns;
    reachRow_ = std::max(reachRow_, std::clamp(row, 0, maxRows - 1));
    reachColumn_ = std::max(reachColumn_, std::clamp(column, 0, maxColumns - 1));
    fitToReach();
}

void SpreadsheetModel::fitToReach() {
    // Only growing: the range the user scrolls through shrinks only when the sheet is shown
    // anew or its rows and columns move.
    const int rows = wantedRows(), columns = wantedColumns();
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    if (columns > columns_) {
        beginInsertColumns({}, columns_, columns - 1);
        columns_ = columns;
        endInsertColumns();
    }
}

void SpreadsheetModel::setRegionalSettings(const RegionalSettings& settings) {
    settings_ = settings;
    cellsChanged();
}

void SpreadsheetModel::cellsChanged() {
    if (!wb_) return;
    fitToReach();  // an edit may have grown the used range
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

void SpreadsheetModel::structureChanged() {
    beginResetModel();
    rows_ = wantedRows();
    columns_ = wantedColumns();
    endResetModel();
}

int SpreadsheetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int SpreadsheetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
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
            const bool number = kind == CellKind::Number ||
                                (kind == CellKind::Formula && !wb_->showFormulas(sheet_) &&
                                 wb_->cellValue(sheet_, row, column).type == Value::Type::Number);
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (number ? Qt::AlignRight : Qt::AlignLeft));
        }
        case Qt::BackgroundRole: {
            // The cell's fill from its style.
            const std::uint32_t fill = wb_->cellFill(sheet_, row, column);
            if (!fill) return {};
            return QBrush(QColor::fromRgba(fill));
        }
        case GeneralNumberRole:
        case DateTimeNumberRole: {
            // A number cell shows its date or time format when it has one (a date only within
            // the range of dates); a formula's number is always in general form.
            const CellKind kind = wb_->cellKind(sheet_, row, column);
            if (kind != CellKind::Number &&
                (kind != CellKind::Formula || wb_->showFormulas(sheet_)))
                return {};
            const Value value = wb_->cellValue(sheet_, row, column);
            if (value.type != Value::Type::Number) return {};
            bool dateTime = false;
            if (kind == CellKind::Number) {
                const NumberClass shownAs = wb_->numberClass(sheet_, row, column);
                dateTime = shownAs == NumberClass::TimeOnly ||
                           (shownAs == NumberClass::Date && value.number >= 0 &&
                            value.number <= 2958465.99999);
            }
            if (role == DateTimeNumberRole) return dateTime ? QVariant(true) : QVariant();
            return dateTime ? QVariant() : QVariant(value.number);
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

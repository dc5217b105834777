/*
 * Presents one sheet of a workbook to Qt views as a flat table whose size is worked out from the
 * used range and the furthest cell reached, and which grows only by inserting rows and columns
 * until the sheet is shown anew or its structure changes. data answers each role by asking the
 * workbook about a single cell. The displayed text of the last cell asked for and the filled
 * columns of the last row asked for are kept in mutable caches. forgetDisplayed clears both caches
 * whenever the sheet, settings or cells change. Edits leave the model through the input handler,
 * which alone decides what a cell becomes.
 */
#include "controls/spreadsheet/SpreadsheetModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <algorithm>

#include "serial/workbook/Workbook.h"

namespace vantrel::spreadsheet {

using workbook::CellKind;
using workbook::Value;

SpreadsheetModel::SpreadsheetModel(QObject* parent) : QAbstractTableModel(parent) {}

// Resetting the reach here is what lets the table shrink back to the new sheet's used range. The
// caches are dropped inside the reset because their row and column keys refer to the previous
// sheet.
void SpreadsheetModel::setSheet(const workbook::Workbook* wb, int sheet) {
    beginResetModel();
    forgetDisplayed();
    wb_ = wb;
    sheet_ = sheet;
    reachRow_ = reachColumn_ = 0;
    rows_ = wantedRows();
    columns_ = wantedColumns();
    endResetModel();
}

int SpreadsheetModel::usedRows() const { return wb_ ? wb_->rowCount(sheet_) : 0; }

int SpreadsheetModel::usedColumns() const { return wb_ ? wb_->columnCount(sheet_) : 0; }

// Example: 40 used rows, reachRow_ 99, screenRows_ 30 gives max(40, 100) + 30 = 130 rows. The sum
// is done in long long so a reach near maxRows cannot overflow before the cap. A screen size of 0
// still adds one row.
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

// The screen sizes are replaced on each call, but the reached cell only ever moves further out.
// Clamping keeps an out-of-range row or column from pushing the reach past the worksheet grid.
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
    // Only the new tail is announced. For example, rows_ 100 growing to 130 inserts rows 100 to
    // 129, so views keep their selection and scroll position.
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
    forgetDisplayed();
    cellsChanged();
}

// The caches are dropped even without a workbook so no stale text survives. The whole table is
// then reported as changed, since a single edit can recompute formulas anywhere.
void SpreadsheetModel::cellsChanged() {
    forgetDisplayed();
    if (!wb_) return;
    fitToReach();  // an edit may have grown the used range
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

// Unlike setSheet, the reach and screen sizes are kept, so the table is rebuilt at least as far as
// the user had gone.
void SpreadsheetModel::structureChanged() {
    beginResetModel();
    forgetDisplayed();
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
            const workbook::DisplayedText& shown = displayed(row, column);
            // A number that cannot be shown at all in its cell is displayed as "#".
            return QString::fromStdString(
                shown.fit == workbook::DisplayedText::Fit::Invalid ? "#" : shown.text);
        }
        case FullTextRole:
        case Qt::EditRole: {
            // The editor of a formula cell opens on "=" followed by the formula. FullTextRole and
            // every other cell use the workbook's text of the value instead, built in a scratch
            // buffer.
            if (role == Qt::EditRole && wb_->cellKind(sheet_, row, column) == CellKind::Formula)
                return QString::fromStdString("=" + wb_->formulaText(sheet_, row, column));
            std::string scratch;
            return QString::fromUtf8(wb_->cellText(sheet_, row, column, settings_, scratch));
        }
        case Qt::TextAlignmentRole: {
            // As the style says; in general, numbers lean right, truth values and errors sit
            // in the middle, texts lean left, as in any spreadsheet.
            using H = workbook::CellStyle::Horizontal;
            using V = workbook::CellStyle::Vertical;
            const workbook::CellStyle& style = wb_->cellStyle(sheet_, row, column);
            Qt::Alignment horizontal = Qt::AlignLeft;
            switch (style.horizontal) {
                case H::General: {
                    const CellKind kind = wb_->cellKind(sheet_, row, column);
                    // A formula's result type only matters when the sheet shows values; with
                    // formulas shown, the type stays None and the text leans left.
                    const Value::Type type = kind == CellKind::Formula && !wb_->showFormulas(sheet_)
                                                 ? wb_->cellValue(sheet_, row, column).type
                                                 : Value::Type::None;
                    if (kind == CellKind::Number || type == Value::Type::Number)
                        horizontal = Qt::AlignRight;
                    else if (kind == CellKind::Boolean || kind == CellKind::Error ||
                             type == Value::Type::Boolean || type == Value::Type::Error)
                        horizontal = Qt::AlignHCenter;
                    break;
                }
                case H::Center:
                case H::CenterContinuous:
                    horizontal = Qt::AlignHCenter;
                    break;
                case H::Right:
                    horizontal = Qt::AlignRight;
                    break;
                case H::Justify:
                case H::Distributed:
                    horizontal = Qt::AlignJustify;
                    break;
                default:
                    break;
            }
            const Qt::Alignment vertical = style.vertical == V::Top      ? Qt::AlignTop
                                           : style.vertical == V::Bottom ? Qt::AlignBottom
                                                                         : Qt::AlignVCenter;
            return QVariant::fromValue(horizontal | vertical);
        }
        case Qt::BackgroundRole: {
            // The fill of the cell's style, or of its row's or column's.
            const std::uint32_t fill = wb_->cellStyle(sheet_, row, column).fill;
            // A fill of 0 means no fill, so the view's own background is used.
            if (!fill) return {};
            return QBrush(QColor::fromRgba(fill));
        }
        case Qt::ForegroundRole: {
            // The colour the number format names ([Red]), else the font's; black, the
            // automatic colour of most fonts, is left to the palette.
            std::uint32_t color = displayed(row, column).color;
            if (!color) color = wb_->cellStyle(sheet_, row, column).fontColor;
            if (!color || color == 0xFF000000) return {};
            return QBrush(QColor::fromRgba(color));
        }
        case Qt::FontRole: {
            // The font as it differs from the workbook's default, its size in proportion.
            const workbook::CellStyle& style = wb_->cellStyle(sheet_, row, column);
            // A plain cell returns nothing, so the view's default font applies. Example of
            // scaling: baseFont_ 10 pt, workbook default 11, style size 22 gives 10 × 22 / 11 = 20
            // pt.
            if (!style.bold && !style.italic && !style.underline && !style.strike &&
                (style.fontSize <= 0 || style.fontSize == wb_->defaultFontSize()))
                return {};
            QFont font = baseFont_;
            font.setBold(style.bold);
            font.setItalic(style.italic);
            font.setUnderline(style.underline);
            font.setStrikeOut(style.strike);
            // Sizes are scaled only when all three are positive. This avoids dividing by zero and
            // skips a base font set in pixels, whose pointSizeF is -1.
            if (style.fontSize > 0 && wb_->defaultFontSize() > 0 && font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * style.fontSize / wb_->defaultFontSize());
            return font;
        }
        case FitRole:
            return static_cast<int>(displayed(row, column).fit);
        case GeneralNumberRole: {
            const workbook::DisplayedText& shown = displayed(row, column);
            if (shown.fit != workbook::DisplayedText::Fit::General) return {};
            return shown.number;
        }
        default:
            return {};
    }
}

const workbook::CellStyle& SpreadsheetModel::cellStyle(int row, int column) const {
    // Without a workbook, a static default style is returned so the caller's reference stays
    // valid.
    static const workbook::CellStyle none;
    return wb_ ? wb_->cellStyle(sheet_, row, column) : none;
}

bool SpreadsheetModel::showsText(int row, int column) const {
    if (!wb_) return false;
    switch (wb_->cellKind(sheet_, row, column)) {
        case CellKind::Text:
            return true;
        case CellKind::Formula:
            return wb_->showFormulas(sheet_) ||
                   wb_->cellValue(sheet_, row, column).type == Value::Type::Text;
        default:
            return false;
    }
}

// Blank cells are left out, so a text can reach over them. A sheet index past the workbook's
// sheets gives an empty list rather than a lookup.
const std::vector<int>& SpreadsheetModel::filledColumns(int row) const {
    if (row != filledRow_) {
        filled_.clear();
        if (wb_ && sheet_ < wb_->sheetCount()) {
            const workbook::Sheet& sh = wb_->sheet(sheet_);
            if (const int pos = sh.findRow(row); pos >= 0)
                for (std::size_t k = sh.rowBegin(pos); k < sh.rowEnd(pos); ++k)
                    if (sh.cells[k].type != workbook::Cell::Type::Blank)
                        filled_.push_back(sh.cells[k].column);
        }
        filledRow_ = row;
    }
    return filled_;
}

int SpreadsheetModel::filledColumnBefore(int row, int column) const {
    const std::vector<int>& filled = filledColumns(row);
    // Both lookups binary-search the row's filled columns in order. With filled {2, 5, 9} and
    // column 5, the column before is 2 and the column after is 9; with column 1, the column before
    // is -1.
    const auto it = std::lower_bound(filled.begin(), filled.end(), column);
    return it == filled.begin() ? -1 : *(it - 1);
}

int SpreadsheetModel::filledColumnAfter(int row, int column) const {
    const std::vector<int>& filled = filledColumns(row);
    const auto it = std::upper_bound(filled.begin(), filled.end(), column);
    return it == filled.end() ? -1 : *it;
}

// The workbook is dereferenced without a check, so callers must have a workbook. data returns
// early when there is none.
const workbook::DisplayedText& SpreadsheetModel::displayed(int row, int column) const {
    if (row != cachedRow_ || column != cachedColumn_) {
        cached_ = workbook::CellDisplay::of(*wb_, sheet_, row, column, settings_);
        cachedRow_ = row;
        cachedColumn_ = column;
    }
    return cached_;
}

QVariant SpreadsheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    // Columns are labelled with letters; rows are numbered from 1, so section 0 reads "1".
    return orientation == Qt::Horizontal ? columnName(section) : QString::number(section + 1);
}

Qt::ItemFlags SpreadsheetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Whether a cell may change is decided by the view, which tells the user why not.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool SpreadsheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Without an input handler, every edit is refused.
    if (!wb_ || !index.isValid() || role != Qt::EditRole || !input_) return false;
    return input_(index.row(), index.column(), value.toString());
}

QString SpreadsheetModel::columnName(int column) {
    QString name;
    // Bijective base 26, with no zero digit. Example: column 27 gives n = 28, digit (27 % 26) =
    // 'B'; then n = 1, digit 'A'; the result is "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26) name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

}  // namespace vantrel::spreadsheet

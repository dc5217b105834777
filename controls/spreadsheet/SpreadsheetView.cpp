#include "controls/spreadsheet/SpreadsheetView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "common/ui/ErrorBox.h"
#include "common/ui/Guard.h"
#include "controls/spreadsheet/SheetItemDelegate.h"
#include "controls/spreadsheet/SheetTableView.h"
#include "controls/spreadsheet/SpreadsheetModel.h"

namespace vantrel::spreadsheet {

namespace {
constexpr int kDefaultColumnPixels = 64;
constexpr int kDefaultRowPixels = 20;
}  // namespace

int SpreadsheetView::columnPixels(double characters, double digitWidth) {
    if (!(characters > 0) || !(digitWidth > 0)) return 0;
    return static_cast<int>((256.0 * characters + std::trunc(128.0 / digitWidth)) / 256.0 *
                            digitWidth);
}

double SpreadsheetView::columnCharacters(int pixels, double digitWidth) {
    return digitWidth > 0 ? std::max(pixels, 0) / digitWidth : 0;
}

double SpreadsheetView::digitWidth() const {
    // The widest digit of the cells' font in whole pixels, as the file's unit counts the
    // default font's digits: a column as wide as n digits shows n.
    const QFontMetrics metrics(table_->font());
    int widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest > 0 ? widest : kDigitWidth;
}

int SpreadsheetView::rowPixels(double points) {
    return points > 0 ? static_cast<int>(std::lround(points * 96.0 / 72.0)) : 0;
}

double SpreadsheetView::rowPoints(int pixels) { return std::max(pixels, 0) * 72.0 / 96.0; }

SpreadsheetView::SpreadsheetView(QWidget* parent)
    : QWidget(parent),
      model_(new SpreadsheetModel(this)),
      table_(new SheetTableView(this)),
      tabs_(new QTabBar(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table_, 1);
    layout->addWidget(tabs_);

    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setDocumentMode(true);
    tabs_->setDrawBase(false);
    // One stop in the window's Tab order, the cells: Ctrl+Tab and Ctrl+Shift+Tab choose the
    // sheet from the keyboard, the tabs take clicks only.
    tabs_->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(table_);

    table_->setModel(model_);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QHeaderView* header : {table_->horizontalHeader(), table_->verticalHeader()}) {
        header->setMinimumSectionSize(4);
        header->setHighlightSections(true);
        header->setSectionsClickable(true);
    }
    table_->horizontalHeader()->setDefaultSectionSize(kDefaultColumnPixels);
    table_->verticalHeader()->setDefaultSectionSize(kDefaultRowPixels);
    table_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);

    model_->setInputHandler(
        [this](int row, int column, const QString& text) { return enterText(row, column, text); });
    table_->setEditGuard([this](const QModelIndex& index) {
        return cellEditable(index.row(), index.column(), true);
    });

    ui::connectGuarded(tabs_, &QTabBar::currentChanged, this,
                       [this](int tab) { onTabChanged(tab); });
    ui::connectGuarded(
        table_->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this](int section, int, int size) { onSectionResized(Qt::Horizontal, section, size); });
    ui::connectGuarded(
        table_->verticalHeader(), &QHeaderView::sectionResized, this,
        [this](int section, int, int size) { onSectionResized(Qt::Vertical, section, size); });
    ui::connectGuarded(table_, &SheetTableView::copyRequested, this, [this] { copySelection(); });
    ui::connectGuarded(table_, &SheetTableView::pasteRequested, this, [this] { pasteClipboard(); });
    ui::connectGuarded(table_, &SheetTableView::clearRequested, this, [this] { clearSelection(); });
    ui::connectGuarded(table_, &QWidget::customContextMenuRequested, this,
                       [this](const QPoint& pos) { showContextMenu(pos); });
    ui::connectGuarded(table_, &SheetTableView::resized, this, [this] { updateReach(); });
    ui::connectGuarded(table_, &SheetTableView::sheetStepRequested, this,
                       [this](int step, bool wrap) { stepSheet(step, wrap); });
    ui::connectGuarded(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                       [this] { updateReach(); });
    table_->setLastUsedCell([this] {
        return model_->index(std::max(model_->usedRows() - 1, 0),
                             std::max(model_->usedColumns() - 1, 0));
    });

    showWorkbook();
}

SpreadsheetView::~SpreadsheetView() { model_->setSheet(nullptr, 0); }

void SpreadsheetView::load(const std::string& path) {
    // The shown workbook is untouched until the new one has been read whole.
    workbook::Workbook loaded = workbook::Workbook::load(path, model_->regionalSettings());
    model_->setSheet(nullptr, 0);
    wb_ = std::move(loaded);
    showWorkbook();
}

void SpreadsheetView::setActiveSheet(int sheet) {
    const auto it = std::find(tabSheets_.begin(), tabSheets_.end(), sheet);
    if (it != tabSheets_.end()) tabs_->setCurrentIndex(static_cast<int>(it - tabSheets_.begin()));
}

void SpreadsheetView::protectSheet(int sheet) {
    wb_.protect(sheet);
    if (sheet == model_->sheet()) updateResizeModes();
}

void SpreadsheetView::setRegionalSettings(const RegionalSettings& settings) {
    // The formulas follow the settings too (VALUE, TEXT, numbers joined to text).
    wb_.setRegionalSettings(settings);
    model_->setRegionalSettings(settings);
}

const RegionalSettings& SpreadsheetView::regionalSettings() const {
    return model_->regionalSettings();
}

// --- Showing ------------------------------------------------------------------------------

void SpreadsheetView::showWorkbook() {
    switchingTabs_ = true;
    while (tabs_->count() > 0) tabs_->removeTab(0);
    tabSheets_.clear();
    for (int s = 0; s < wb_.sheetCount(); ++s) {
        if (!wb_.sheetVisible(s)) continue;
        tabs_->addTab(QString::fromStdString(wb_.sheetName(s)));
        tabSheets_.push_back(s);
    }
    const int active = wb_.activeSheet();
    setActiveSheet(active);
    switchingTabs_ = false;
    showSheet(active);
}

void SpreadsheetView::showSheet(int sheet) {
    model_->setBaseFont(table_->font());
    model_->setSheet(&wb_, sheet);
    updateReach();
    const workbook::Sheet& shown = wb_.sheet(sheet);
    table_->setFrozen(shown.frozenRows, shown.frozenColumns);
    applyLayout();
    updateResizeModes();
    table_->setCurrentIndex(model_->index(0, 0));
    table_->scrollToTop();
    table_->horizontalScrollBar()->setValue(0);
}

void SpreadsheetView::applyLayout() {
    const int sheet = model_->sheet();
    QHeaderView* columns = table_->horizontalHeader();
    QHeaderView* rows = table_->verticalHeader();
    applyingLayout_ = true;
    // The default width counts characters only; the cell margins add 5 pixels.
    const double digit = digitWidth();
    const int defaultWidth = columnPixels(wb_.defaultColumnWidth(sheet), digit) + 5;
    const int defaultHeight = rowPixels(wb_.defaultRowHeight(sheet));
    columns->setDefaultSectionSize(defaultWidth > 5 ? defaultWidth : kDefaultColumnPixels);
    rows->setDefaultSectionSize(defaultHeight > 0 ? defaultHeight : kDefaultRowPixels);
    table_->syncPaneDefaults();
    const int columnDefault = columns->defaultSectionSize();
    const int rowDefault = rows->defaultSectionSize();
    // Only what the file sets differs from the defaults; a fresh model starts from them.
    for (int c = 0, n = std::min(wb_.columnCount(sheet), SpreadsheetModel::maxColumns); c < n;
         ++c) {
        if (const auto width = wb_.columnWidth(sheet, c)) {
            const int pixels = columnPixels(*width, digit);
            if (pixels != columnDefault) columns->resizeSection(c, pixels);
        }
        if (wb_.columnHidden(sheet, c)) columns->setSectionHidden(c, true);
    }
    for (int r = 0, n = std::min(wb_.rowCount(sheet), SpreadsheetModel::maxRows); r < n; ++r) {
        if (const auto height = wb_.rowHeight(sheet, r)) {
            const int pixels = rowPixels(*height);
            if (pixels != rowDefault) rows->resizeSection(r, pixels);
        }
        if (wb_.rowHidden(sheet, r)) rows->setSectionHidden(r, true);
    }
    // Merged ranges paint as one cell, the top left one's, within the grid's reach.
    table_->clearMerged();
    const int lastRow = model_->rowCount() - 1, lastColumn = model_->columnCount() - 1;
    for (const workbook::CellRange& m : wb_.sheet(sheet).merged) {
        const int row1 = std::min(m.row1, lastRow), column1 = std::min(m.column1, lastColumn);
        if (m.row0 > row1 || m.column0 > column1 || (m.row0 == row1 && m.column0 == column1))
            continue;
        table_->addMerged(m.row0, m.column0, row1 - m.row0 + 1, column1 - m.column0 + 1);
    }
    fitWrappedRows();
    applyingLayout_ = false;
}

void SpreadsheetView::fitWrappedRows() {
    // A row whose height was not set by hand grows to the height of its cells' wrapped texts,
    // as a spreadsheet program lays out a sheet it opens; one line fits the default height.
    const std::vector<workbook::CellRange> wrapped = wb_.wrappedCells(model_->sheet());
    if (wrapped.empty()) return;
    QHeaderView* columns = table_->horizontalHeader();
    QHeaderView* rows = table_->verticalHeader();
    const QFont base = table_->font();
    const int padding = std::max(rows->defaultSectionSize() - QFontMetrics(base).height(), 0);
    const int grid = table_->showGrid() ? 1 : 0;
    for (const workbook::CellRange& cell : wrapped) {
        const int r = cell.row0, c = cell.column0;
        if (r >= model_->rowCount() || c >= model_->columnCount() || columns->isSectionHidden(c))
            continue;
        // A merged range keeps the height of its rows, as in spreadsheet programs.
        if (table_->rowSpan(r, c) > 1 || table_->columnSpan(r, c) > 1) continue;
        const QModelIndex index = model_->index(r, c);
        const QString text = model_->data(index, Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        const QVariant font = model_->data(index, Qt::FontRole);
        const QFontMetrics metrics(font.canConvert<QFont>() ? font.value<QFont>() : base);
        const int indent =
            model_->cellStyle(r, c).indent * 3 * metrics.horizontalAdvance(QLatin1Char(' '));
        const int width =
            columns->sectionSize(c) - grid - 2 * SheetItemDelegate::textMargin - indent;
        const int height =
            metrics.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text)
                .height() +
            padding;
        if (height > rows->sectionSize(r)) rows->resizeSection(r, height);
    }
}

void SpreadsheetView::updateReach() {
    const QSize area = table_->viewport()->size();
    const int rowHeight = std::max(table_->verticalHeader()->defaultSectionSize(), 1);
    const int columnWidth = std::max(table_->horizontalHeader()->defaultSectionSize(), 1);
    const QModelIndex current = table_->currentIndex();
    model_->setReach(area.height() / rowHeight + 1, area.width() / columnWidth + 1,
                     current.isValid() ? current.row() : 0,
                     current.isValid() ? current.column() : 0);
}

void SpreadsheetView::updateResizeModes() {
    table_->setSectionResizeMode(wb_.isProtected(model_->sheet()) ? QHeaderView::Fixed
                                                                  : QHeaderView::Interactive);
}

void SpreadsheetView::onTabChanged(int tab) {
    if (switchingTabs_ || tab < 0 || tab >= static_cast<int>(tabSheets_.size())) return;
    const int sheet = tabSheets_[static_cast<std::size_t>(tab)];
    wb_.setActiveSheet(sheet);
    showSheet(sheet);
    emit activeSheetChanged(sheet);
}

void SpreadsheetView::stepSheet(int step, bool wrap) {
    const int count = tabs_->count();
    if (count < 2) return;
    int tab = tabs_->currentIndex() + step;
    if (wrap)
        tab = (tab % count + count) % count;
    else
        tab = std::clamp(tab, 0, count - 1);
    tabs_->setCurrentIndex(tab);
}

// --- Changes ------------------------------------------------------------------------------

template <class Change>
bool SpreadsheetView::change(Change&& apply, bool structural) {
    bool done = true;
    try {
        apply();
    } catch (const std::exception& e) {
        ui::showError(QString::fromUtf8(e.what()));
        done = false;
    }
    if (!structural) {
        model_->cellsChanged();
        return done;
    }
    // Rows or columns moved: rebuild the grid where the user was looking.
    const QModelIndex current = table_->currentIndex();
    const int vertical = table_->verticalScrollBar()->value();
    const int horizontal = table_->horizontalScrollBar()->value();
    model_->structureChanged();
    updateReach();
    applyLayout();
    updateResizeModes();
    if (current.isValid()) table_->setCurrentIndex(model_->index(current.row(), current.column()));
    table_->verticalScrollBar()->setValue(vertical);
    table_->horizontalScrollBar()->setValue(horizontal);
    return done;
}

bool SpreadsheetView::cellEditable(int row, int column, bool tell) {
    const int sheet = model_->sheet();
    if (!wb_.isProtected(sheet) || !wb_.cellLocked(sheet, row, column)) return true;
    if (tell) ui::showError(QString::fromUtf8(workbook::kProtectedMessage));
    return false;
}

bool SpreadsheetView::enterText(int row, int column, const QString& typed) {
    if (!cellEditable(row, column, true)) return false;
    const std::string text = typed.toStdString();
    return change([&] { wb_.enter(model_->sheet(), row, column, text, regionalSettings()); },
                  false);
}

bool SpreadsheetView::clearCells(int row0, int column0, int row1, int column1) {
    return change([&] { wb_.clearCells(model_->sheet(), row0, column0, row1, column1); }, false);
}

bool SpreadsheetView::insertRows(int row, int count) {
    return change([&] { wb_.insertRows(model_->sheet(), row, count); }, true);
}

bool SpreadsheetView::deleteRows(int row, int count) {
    return change([&] { wb_.deleteRows(model_->sheet(), row, count); }, true);
}

bool SpreadsheetView::insertColumns(int column, int count) {
    return change([&] { wb_.insertColumns(model_->sheet(), column, count); }, true);
}

bool SpreadsheetView::deleteColumns(int column, int count) {
    return change([&] { wb_.deleteColumns(model_->sheet(), column, count); }, true);
}

bool SpreadsheetView::sortRows(int row0, int row1, int column, bool ascending) {
    return change([&] { wb_.sortRows(model_->sheet(), row0, row1, column, ascending); }, true);
}

bool SpreadsheetView::resizeColumn(int column, int pixels) {
    QHeaderView* header = table_->horizontalHeader();
    bool done = true;
    try {
        wb_.setColumnWidth(model_->sheet(), column, columnCharacters(pixels, digitWidth()));
    } catch (const std::exception& e) {
        done = false;
        ui::showError(QString::fromUtf8(e.what()));
    }
    applyingLayout_ = true;
    const auto width = wb_.columnWidth(model_->sheet(), column);
    header->resizeSection(
        column, width ? columnPixels(*width, digitWidth()) : header->defaultSectionSize());
    applyingLayout_ = false;
    return done;
}

bool SpreadsheetView::resizeRow(int row, int pixels) {
    QHeaderView* header = table_->verticalHeader();
    bool done = true;
    try {
        wb_.setRowHeight(model_->sheet(), row, rowPoints(pixels));
    } catch (const std::exception& e) {
        done = false;
        ui::showError(QString::fromUtf8(e.what()));
    }
    applyingLayout_ = true;
    const auto height = wb_.rowHeight(model_->sheet(), row);
    header->resizeSection(row, height ? rowPixels(*height) : header->defaultSectionSize());
    applyingLayout_ = false;
    return done;
}

void SpreadsheetView::onSectionResized(Qt::Orientation orientation, int section, int newSize) {
    if (applyingLayout_) return;
    if (orientation == Qt::Horizontal)
        resizeColumn(section, newSize);
    else
        resizeRow(section, newSize);
}

bool SpreadsheetView::pasteText(int row, int column, const QString& text) {
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    std::vector<QStringList> cells;
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        cells.push_back(line.split(u'\t'));
    }
    const int rows = std::min(static_cast<int>(cells.size()), SpreadsheetModel::maxRows - row);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cells[static_cast<std::size_t>(r)].size(); ++c)
            if (!cellEditable(row + r, column + c, false))
                return cellEditable(row + r, column + c, true);
    return change(
        [&] {
            for (int r = 0; r < rows; ++r) {
                const QStringList& line = cells[static_cast<std::size_t>(r)];
                for (int c = 0; c < line.size() && column + c < SpreadsheetModel::maxColumns; ++c)
                    wb_.enter(model_->sheet(), row + r, column + c, line[c].toStdString(),
                              regionalSettings());
            }
        },
        false);
}

// --- Selection, clipboard and menu ----------------------------------------------------------

SpreadsheetView::Bounds SpreadsheetView::selectionBounds(bool clipToUsedRange) const {
    Bounds b{SpreadsheetModel::maxRows, SpreadsheetModel::maxColumns, -1, -1};
    const QItemSelection selection = table_->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        b.row0 = std::min(b.row0, range.top());
        b.column0 = std::min(b.column0, range.left());
        b.row1 = std::max(b.row1, range.bottom());
        b.column1 = std::max(b.column1, range.right());
    }
    if (selection.isEmpty() && table_->currentIndex().isValid()) {
        b.row0 = b.row1 = table_->currentIndex().row();
        b.column0 = b.column1 = table_->currentIndex().column();
    }
    if (clipToUsedRange) {
        b.row1 = std::min(b.row1, wb_.rowCount(model_->sheet()) - 1);
        b.column1 = std::min(b.column1, wb_.columnCount(model_->sheet()) - 1);
    }
    return b;
}

QString SpreadsheetView::selectedText() const {
    const Bounds b = selectionBounds(true);
    if (b.empty()) return {};
    const int sheet = model_->sheet();
    std::string out, scratch;
    for (int r = b.row0; r <= b.row1; ++r) {
        for (int c = b.column0; c <= b.column1; ++c) {
            if (c > b.column0) out += '\t';
            out += wb_.cellText(sheet, r, c, regionalSettings(), scratch);
        }
        out += '\n';
    }
    return QString::fromStdString(out);
}

void SpreadsheetView::copySelection() { QApplication::clipboard()->setText(selectedText()); }

void SpreadsheetView::pasteClipboard() {
    const QModelIndex current = table_->currentIndex();
    if (current.isValid())
        pasteText(current.row(), current.column(), QApplication::clipboard()->text());
}

void SpreadsheetView::clearSelection() {
    const Bounds b = selectionBounds(true);
    if (!b.empty()) clearCells(b.row0, b.column0, b.row1, b.column1);
}

void SpreadsheetView::showContextMenu(const QPoint& pos) {
    const Bounds b = selectionBounds(false);
    if (b.empty()) return;
    const bool locked = wb_.isProtected(model_->sheet());
    // A whole column selected inserts one row, not as many as the grid has.
    const int rows = b.row1 - b.row0 + 1 >= model_->rowCount() ? 1 : b.row1 - b.row0 + 1;
    const int columns =
        b.column1 - b.column0 + 1 >= model_->columnCount() ? 1 : b.column1 - b.column0 + 1;
    const Bounds used = selectionBounds(true);
    const int sortColumn = table_->currentIndex().isValid() ? table_->currentIndex().column() : 0;
    const auto sortBy = [this, used, sortColumn](bool ascending) {
        // One selected row sorts the sheet's rows; several sort just those.
        const bool oneRow = used.row0 >= used.row1;
        sortRows(oneRow ? 0 : used.row0, oneRow ? wb_.rowCount(model_->sheet()) - 1 : used.row1,
                 sortColumn, ascending);
    };

    // The chosen entry runs once the menu's loop has returned, outside the menu's own event
    // handling, so that its failure reaches the error box like any other handler's.
    QMenu menu(this);
    std::vector<std::pair<QAction*, std::function<void()>>> handlers;
    const auto add = [&](const QString& text, std::function<void()> handler) {
        QAction* a = menu.addAction(text);
        handlers.emplace_back(a, std::move(handler));
        return a;
    };
    add(tr("Copy"), [this] { copySelection(); });
    add(tr("Paste"), [this] { pasteClipboard(); });
    menu.addSeparator();
    QList<QAction*> structural{
        add(tr("Insert Rows"), [=, this] { insertRows(b.row0, rows); }),
        add(tr("Delete Rows"), [=, this] { deleteRows(b.row0, rows); }),
        add(tr("Insert Columns"), [=, this] { insertColumns(b.column0, columns); }),
        add(tr("Delete Columns"), [=, this] { deleteColumns(b.column0, columns); })};
    menu.addSeparator();
    add(tr("Clear Contents"), [this] { clearSelection(); });
    menu.addSeparator();
    structural << add(tr("Sort A to Z"), [=] { sortBy(true); })
               << add(tr("Sort Z to A"), [=] { sortBy(false); });
    for (QAction* action : structural) action->setEnabled(!locked);
    QAction* chosen = menu.exec(table_->viewport()->mapToGlobal(pos));
    for (auto& [action, handler] : handlers)
        if (action == chosen) handler();
}

}  // namespace vantrel::spreadsheet

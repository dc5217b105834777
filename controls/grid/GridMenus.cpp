/*
 * Builds the grid's header and rows menus and runs its exports. Every entry is wired through
 * addItem or addCheck, which queue the handler on the view's event loop so that it runs after the
 * menu has closed. headerMenu reads the view's sort, group, filter and column state once, when it
 * is built, to enable or swap entries; rowsMenu nests the focused column's header menu inside
 * itself. An export resolves a path, asking when none is given and remembering the chosen folder
 * for the rest of the run. It then builds the column list and hands the rows to exportXlsx or
 * exportCsv with a progress callback that reports a cancel.
 */
#include "controls/grid/GridMenus.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>

#include "common/ui/Guard.h"
#include "controls/grid/GridExport.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

namespace {

// A menu's handlers run once the menu has closed and the key or click that chose the entry has
// been handled: a handler may open a dialog or show a progress bar, and the menu (deleted on
// close) must not be torn down under the menu's own event handler. The queued call is dropped
// when the view is gone.
void afterMenu(GridTableView* view, std::function<void()> slot) {
    // The view is the queued call's context object, so the lambda runs in the view's thread; the
    // handler is moved in and called through ui::guard.
    QMetaObject::invokeMethod(
        view, [slot = std::move(slot)] { ui::guard(slot); }, Qt::QueuedConnection);
}

// Shared by the sort and group checks in headerMenu: true when any level's column equals the given
// one.
bool hasLevel(const std::vector<SortLevel>& levels, int column) {
    return std::any_of(levels.begin(), levels.end(),
                       [&](const SortLevel& l) { return l.column == column; });
}

// The folder of the last export of this run.
QString& lastExportFolder() {
    // A function-local static, so one folder is shared by every GridMenus in the process; it stays
    // empty until the first path confirmed in the save dialog.
    static QString folder;
    return folder;
}

}  // namespace

QAction* GridMenus::addItem(QMenu* menu, const QString& text, const char* name,
                            std::function<void()> slot, bool enabled) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setEnabled(enabled);
    // Copied into a local so that the lambda captures the view pointer rather than this, and does
    // not depend on this GridMenus afterwards.
    GridTableView* view = view_;
    // The view is the connection's context, so the connection ends with the view; the slot is
    // moved into the lambda and copied into each queued call.
    QObject::connect(a, &QAction::triggered, view,
                     [view, slot = std::move(slot)] { afterMenu(view, slot); });
    return a;
}

QAction* GridMenus::addCheck(QMenu* menu, const QString& text, const char* name, bool checked,
                             std::function<void(bool)> slot) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(checked);
    GridTableView* view = view_;
    QObject::connect(a, &QAction::toggled, view, [view, slot = std::move(slot)](bool on) {
        // The checked state is captured by value, because the toggled argument must still be there
        // when the queued call runs.
        afterMenu(view, [slot, on] { slot(on); });
    });
    return a;
}

// A logical column outside 0 to columnCount minus one (for example -1) gives a menu titled
// Columns, with its column entries disabled.
QMenu* GridMenus::headerMenu(int logical) {
    GridTableView* v = view_;
    const bool valid = logical >= 0 && logical < v->columnCount();
    const QString name = valid ? QString::fromStdString(v->column(logical).fieldName) : QString();
    // Parented to the view and deleted when it closes, so each call builds a fresh menu and nobody
    // has to delete it.
    auto* m = new QMenu(v);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->setObjectName("headerMenu");
    m->setTitle(valid ? "Column " + name : "Columns");
    m->setAccessibleName(m->title());
    // The state is sampled once here; the entries keep these enabled flags even if the rows change
    // while the menu is open.
    const bool sorted = hasLevel(v->rows().sortLevels(), logical);
    const bool grouped = hasLevel(v->rows().groupLevels(), logical);
    const bool anyGroups = !v->rows().groupLevels().empty();
    addItem(
        m, "Sort &Ascending", "sortAscending",
        [v, logical] {
            // Replaces every sort level with a single level on this column; the flag is false here
            // and true for Sort Descending.
            v->setSortLevels({{logical, false}});
        },
        valid);
    addItem(
        m, "Sort &Descending", "sortDescending",
        [v, logical] {
            v->setSortLevels({{logical, true}});
        },
        valid);
    addItem(
        m, "C&lear Sorting", "clearSorting", [v, logical] { v->clearSort(logical); }, sorted);
    m->addSeparator();
    // Exactly one of the two grouping entries is added, depending on whether the column is already
    // a group level.
    if (grouped)
        addItem(m, "Remove from &Grouping", "ungroup", [v, logical] { v->ungroupColumn(logical); });
    else
        addItem(
            m, "&Group By This Column", "groupBy", [v, logical] { v->groupByColumn(logical); },
            valid);
    addCheck(m, "Group By &Box", "groupByBox", v->isGroupByBoxVisible(), [v](bool on) {
        v->setGroupByBoxVisible(on);
    })->setEnabled(v->groupByBox() != nullptr);
    m->addSeparator();
    // Filtering is offered neither for a grouped column nor for no column.
    addItem(
        m, "&Filter\u2026", "filter", [v, logical] { v->openFilterPopup(logical); },
        valid && !grouped);
    addItem(
        m, "Clear F&ilter", "clearFilter",
        [v, logical] { v->setColumnFilter(logical, ColumnFilter{}); },
        v->rows().filters().contains(logical));
    m->addSeparator();
    addItem(
        m, "&Remove This Column", "removeColumn",
        [v, logical] { v->setColumnHidden(logical, true); },
        valid && v->isColumnVisible(logical) && v->visibleColumns().size() > 1);
    addCheck(m, "Col&umn Chooser", "columnChooser", v->isColumnChooserVisible(),
             [v](bool on) { v->setColumnChooserVisible(on); });
    m->addSeparator();
    addItem(
        m, "Best Fi&t", "bestFit", [v, logical] { v->bestFit(logical); },
        valid && v->isColumnVisible(logical));
    addItem(m, "Best Fit (all &columns)", "bestFitAll", [v] { v->bestFitAll(); });
    m->addSeparator();
    // Expanding and collapsing are enabled only when there is at least one group level.
    addItem(
        m, "&Expand All", "expandAll", [v] { v->expandAll(); }, anyGroups);
    addItem(
        m, "Colla&pse All", "collapseAll", [v] { v->collapseAll(); }, anyGroups);
    addCheck(m, "F&ooter", "footer", v->isFooterVisible(),
             [v](bool on) { v->setFooterVisible(on); });
    return m;
}

QMenu* GridMenus::rowsMenu() {
    GridTableView* v = view_;
    auto* m = new QMenu(v);
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->setObjectName("rowsMenu");
    m->setTitle("Rows");
    m->setAccessibleName("Rows");
    // Copy and Select All need rows; the exports need the view to be loaded, even when it has no
    // rows.
    const bool any = v->rows().rowCount() > 0;
    const bool loaded = v->isLoaded();
    addItem(
        m, "&Copy", "copy", [v] { v->copySelection(); }, any)
        ->setShortcut(QKeySequence::Copy);
    addItem(
        m, "Select &All", "selectAll", [v] { v->selectAll(); }, any)
        ->setShortcut(QKeySequence::SelectAll);
    m->addSeparator();
    addItem(m, "&Find\u2026", "find", [v] {
        // The queued handler only emits findRequested from the view.
        emit v->findRequested();
    })->setShortcut(QKeySequence::Find);
    m->addSeparator();
    addItem(
        m, "Export to &Excel (.xlsx)\u2026", "exportXlsx", [v] { v->exportToXlsx(); }, loaded);
    addItem(
        m, "Export to CS&V\u2026", "exportCsv", [v] { v->exportToCsv(); }, loaded);
    m->addSeparator();
    // The same entries as in the header menu, added here only when the rows are grouped.
    if (!v->rows().groupLevels().empty()) {
        addItem(m, "E&xpand All", "expandAll", [v] { v->expandAll(); });
        addItem(m, "Colla&pse All", "collapseAll", [v] { v->collapseAll(); });
    }
    // The focused column's header menu, for the keyboard.
    QMenu* column = headerMenu(v->focusedColumn());
    // The submenu must not delete itself on close: once it is reparented it belongs to the rows
    // menu and is deleted along with it.
    column->setAttribute(Qt::WA_DeleteOnClose, false);
    // Passing the menu's own window flags keeps it a popup, because the one-argument setParent
    // would clear the flags and make it a plain child widget.
    column->setParent(m, column->windowFlags());
    m->addMenu(column)->setObjectName("columnMenu");
    return m;
}

// ---- export ----

QString GridMenus::exportFileName(const QString& name, QDate date, bool xlsx) {
    // The date is written as year-month-day with zero-padded fields, so exported names sort by
    // date.
    return name + '_' + date.toString(QStringLiteral("yyyy-MM-dd")) +
           (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
}

QString GridMenus::proposedExportPath(bool xlsx) const {
    QString folder = lastExportFolder();
    // Falls back when no export has run yet or when the remembered folder has since been removed;
    // each fallback is checked the same way.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    // The date is read at every call, so a dialog opened after midnight proposes the new day.
    return QDir(folder).filePath(exportFileName(exportName_, QDate::currentDate(), xlsx));
}

QString GridMenus::askExportPath(bool xlsx) {
    QString target =
        xlsx ? QFileDialog::getSaveFileName(view_, "Export to Excel", proposedExportPath(true),
                                            "Excel workbook (*.xlsx)")
             : QFileDialog::getSaveFileName(view_, "Export to CSV", proposedExportPath(false),
                                            "CSV file (*.csv)");
    // An empty result means the dialog was cancelled; it is returned as is, and the folder is not
    // remembered.
    if (target.isEmpty()) return target;
    const QString extension = xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    // The extension is compared case-insensitively and added only when missing: report.XLSX stays
    // as typed, while report becomes report.xlsx.
    if (!target.endsWith(extension, Qt::CaseInsensitive)) target += extension;
    // Only a path confirmed in the dialog updates the remembered folder.
    lastExportFolder() = QFileInfo(target).absolutePath();
    return target;
}

void GridMenus::exportRows(const QString& path, bool xlsx) {
    // A path that is given is used as is, without the extension check or the folder memory of the
    // dialog path.
    const QString target = path.isEmpty() ? askExportPath(xlsx) : path;
    if (!target.isEmpty()) exportTo(target, xlsx);
}

void GridMenus::exportTo(const QString& path, bool xlsx) {
    const GridTableView* v = view_;
    const GridRows& rows = v->rows();
    // The grouped columns first (their values would be lost with the groups), then the shown
    // ones in their order.
    std::vector<ExportColumn> columns;
    // Widths are exported in units of the content font's advance for '0': with a 7-pixel zero, a
    // 140-pixel column exports as 20.
    const double zero = QFontMetrics(v->contentFont()).horizontalAdvance(QLatin1Char('0'));
    // Grouped columns use their best-fit width rather than a current section width.
    for (const SortLevel& g : rows.groupLevels())
        columns.push_back(
            {g.column, v->column(g.column).fieldName, v->bestFitWidth(g.column) / zero});
    for (int c : v->visibleColumns())
        columns.push_back({c, v->column(c).fieldName, v->columnWidth(c) / zero});
    // A progress bar with Cancel shows once the export has taken a second.
    const int total = rows.rowCount();
    QProgressDialog progress(
        QString("Exporting %1 rows...")
            .arg(QString::fromStdString(groupDigits(total, v->regionalSettings()))),
        "Cancel", 0, total + 1, view_);
    progress.setObjectName("exportProgress");
    progress.setWindowTitle(xlsx ? "Export to Excel" : "Export to CSV");
    progress.setWindowModality(Qt::WindowModal);
    // Nothing is shown during the first second. Auto close and auto reset are off, so the dialog
    // stays until the close() below, even after it reaches the maximum.
    progress.setMinimumDuration(1000);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // The progress callback ignores its second argument, switches the label once every row has
    // been passed, and returns false once Cancel has been pressed.
    auto step = [&](int done, int) {
        if (done == total) progress.setLabelText("Writing the file...");
        // For a window-modal dialog, setValue also processes events, which keeps the dialog
        // painted and lets a Cancel click register.
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    // Converted with toStdString, which yields UTF-8.
    const std::string file = path.toStdString();
    // Sheets named after what is exported: "serial_no", then "serial_no (2)", ...
    if (xlsx)
        exportXlsx(rows, columns, file, step, {xlsxSheetName(exportName_.toStdString())});
    else
        exportCsv(rows, columns, file, step);
    // Closed explicitly because auto close is off; this line is also reached after a cancel.
    progress.close();
}

}  // namespace vantrel::grid

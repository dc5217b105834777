#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace vantrel::grid {

class GridTableView;

// The menus of a grid view and the export they offer. The header menu of a column (sorting,
// grouping, the group-by box, filter, removing a column, the column chooser, best fit, expanding
// and collapsing the groups, the footer) and the rows' menu (copy, select all, find, export,
// the focused column's header menu) are built afresh each time from actions whose handlers run
// once the menu has closed; they delete themselves when closed. The export asks for a file with
// a proposed name in the folder of the last export of this run, and shows a progress bar with
// Cancel when it takes over a second.
class GridMenus {
  public:
    explicit GridMenus(GridTableView* view) : view_(view) {}

    // The header menu of a column (-1: of no column, its column entries disabled).
    QMenu* headerMenu(int logical);
    QMenu* rowsMenu();

    // A menu entry whose handler runs once the menu has closed and the key or click that chose
    // it has been handled (queued on the view's event loop, dropped when the view is gone): a
    // handler may open a dialog or show a progress bar, which must not tear the menu down under
    // its own event handler.
    QAction* addItem(QMenu* menu, const QString& text, const char* name, std::function<void()> slot,
                     bool enabled = true);
    QAction* addCheck(QMenu* menu, const QString& text, const char* name, bool checked,
                      std::function<void(bool)> slot);

    // Exports the rows as shown to a file (see GridTableView::exportToXlsx), asking for one
    // when the path is empty; nothing when the dialog is cancelled.
    void exportRows(const QString& path, bool xlsx);
    // The name the save dialog proposes: the export name, an underscore and the date
    // ("serial_no_2024-01-31.xlsx").
    static QString exportFileName(const QString& name, QDate date, bool xlsx);
    // That name for today in the folder of the last export of this run, else the user's
    // documents folder, else the home folder.
    QString proposedExportPath(bool xlsx) const;
    void setExportName(const QString& name) { exportName_ = name; }
    const QString& exportName() const { return exportName_; }

  private:
    QString askExportPath(bool xlsx);
    void exportTo(const QString& path, bool xlsx);

    GridTableView* view_;
    QString exportName_ = QStringLiteral("rows");
};

}  // namespace vantrel::grid

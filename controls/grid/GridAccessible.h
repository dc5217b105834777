#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace vantrel::grid {

class GridTableView;

// The grid on the accessibility bus (AT-SPI on Linux; UI Automation reads the same interfaces
// on Windows): a table of the rows as shown (filter and grouping applied) and the visible
// columns in their order, with the headers' captions, each cell's text as painted, the current
// row and focused cell, the selection, and group rows as rows whose one cell spans the columns
// and reads as the group row's caption, expandable.
//
// Children: the column headers first, then the cells row by row, then the footer. A cell's
// interface is made when it is asked for and kept only until the rows change, so that a million
// rows cost nothing until a client reads them.
class GridTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit GridTableAccessible(GridTableView* view);
    ~GridTableAccessible() override;

    // QAccessibleInterface
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    GridTableView* view() const;
    // The interface of a column's header (a visible column's index, as in cellAt).
    QAccessibleInterface* headerCell(int column) const;
    // The accessible child index of a cell (for events).
    int cellIndex(int row, int column) const;
    // Lets go of every cell and header interface made so far.
    void forgetCells() const;

  private:
    QAccessibleInterface* cached(qint64 key,
                                 QAccessibleInterface* (*make)(const GridTableAccessible*, int,
                                                               int),
                                 int row, int column) const;
    mutable QHash<qint64, QAccessible::Id> cells_;
    QMetaObject::Connection rowsChanged_, columnsChanged_;
};

// Installs the factory of the grid's interfaces (the table, the group-by box and the footer);
// done once, by the first table view made.
void installGridAccessibility();

// Tells the accessibility bus what changed in a view; nothing is done while no assistive
// technology listens.
namespace accessible {
void rowsChanged(GridTableView* view);     // new data, sort, filter, grouping, expansion
void currentChanged(GridTableView* view);  // the current row or focused cell
void selectionChanged(GridTableView* view);
}  // namespace accessible

}  // namespace vantrel::grid

#pragma once

#include <QWidget>

namespace vantrel::grid {

class GridFilterBar;
class GridGroupByBox;
class GridNavigator;
class GridTableView;

// A data grid with one table view: the group-by box, the view with its headers and indicator
// column, the filter bar and the record navigator.
class Grid : public QWidget {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);

    GridTableView* view() const { return view_; }
    GridGroupByBox* groupByBox() const { return groupByBox_; }
    GridFilterBar* filterBar() const { return filterBar_; }
    GridNavigator* navigator() const { return navigator_; }

private:
    GridTableView* view_;
    GridGroupByBox* groupByBox_;
    GridFilterBar* filterBar_;
    GridNavigator* navigator_;
};

}  // namespace vantrel::grid

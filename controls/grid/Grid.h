#pragma once

#include <QWidget>

namespace vantrel::grid {

class GridFilterBar;
class GridFindPanel;
class GridGroupByBox;
class GridNavigator;
class GridTableView;

// A data grid with one table view: the find panel (shown on demand, by Ctrl+F), the group-by
// box, the view with its headers, indicator column and footer, the filter bar and the record
// navigator.
class Grid : public QWidget {
    Q_OBJECT
  public:
    explicit Grid(QWidget* parent = nullptr);

    GridTableView* view() const { return view_; }
    GridGroupByBox* groupByBox() const { return groupByBox_; }
    GridFindPanel* findPanel() const { return findPanel_; }
    GridFilterBar* filterBar() const { return filterBar_; }
    GridNavigator* navigator() const { return navigator_; }

  private:
    GridTableView* view_;
    GridFindPanel* findPanel_;
    GridGroupByBox* groupByBox_;
    GridFilterBar* filterBar_;
    GridNavigator* navigator_;
};

}  // namespace vantrel::grid

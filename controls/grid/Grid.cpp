/*
 * Builds the grid from one table view and the bars that work on it. The view is made first because
 * each bar is given it, then all five are stacked with no margins or spacing, and only the view
 * stretches. A column dropped from the header becomes a grouping level, and focus and Tab order
 * run through the view.
 */
#include "controls/grid/Grid.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/grid/GridFilterBar.h"
#include "controls/grid/GridFindPanel.h"
#include "controls/grid/GridGroupByBox.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridNavigator.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

Grid::Grid(QWidget* parent) : QWidget(parent) {
    view_ = new GridTableView(this);
    view_->setObjectName("tableView");
    findPanel_ = new GridFindPanel(view_, this);
    groupByBox_ = new GridGroupByBox(view_, this);
    filterBar_ = new GridFilterBar(view_, this);
    navigator_ = new GridNavigator(view_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(findPanel_);
    layout->addWidget(groupByBox_);
    layout->addWidget(view_, 1);
    layout->addWidget(filterBar_);
    layout->addWidget(navigator_);
    view_->setGroupByBox(groupByBox_);
    connect(view_, &GridTableView::findRequested, findPanel_, &GridFindPanel::open);
    connect(
        view_->header(), &GridHeader::groupDropRequested, this, [this](int logical, QPoint global) {
            // The drop's screen point is mapped into the box, so levelAt picks the grouping level
            // the column is inserted at.
            view_->groupByColumn(logical, groupByBox_->levelAt(groupByBox_->mapFromGlobal(global)));
        });
    setFocusProxy(view_);
    // Tab goes from the find box (while shown) to the group-by box, the rows, the navigator's
    // buttons and the filter bar's button.
    QWidget* order[] = {static_cast<QWidget*>(findPanel_->edit()),
                        groupByBox_,
                        view_,
                        navigator_->button("First"),
                        navigator_->button("Prior"),
                        navigator_->button("Next"),
                        navigator_->button("Last"),
                        filterBar_->findChild<QWidget*>("clearFilter")};
    // Chains each widget to the next: eight widgets take seven calls, so the loop starts at 1.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

}  // namespace vantrel::grid

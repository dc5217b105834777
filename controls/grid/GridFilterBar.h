#pragma once

#include <QWidget>

class QLabel;

namespace vantrel::grid {

class GridTableView;

// The bar below the rows that tells the active filter, with a button that clears it. Hidden
// while no filter is set.
class GridFilterBar : public QWidget {
    Q_OBJECT
  public:
    explicit GridFilterBar(GridTableView* view, QWidget* parent = nullptr);
    QString text() const;

  private:
    void refresh();
    GridTableView* view_;
    QLabel* text_;
};

}  // namespace vantrel::grid

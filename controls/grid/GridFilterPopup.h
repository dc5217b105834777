#pragma once

#include <QFrame>

class QLineEdit;
class QListView;

namespace vantrel::grid {

class GridTableView;
class GridFilterValueModel;

// The drop-down of a column header's filter button: the column's distinct values with check
// boxes ("(All)" toggles them all, "(Blanks)" stands for empty values) and a text condition.
class GridFilterPopup : public QFrame {
    Q_OBJECT
  public:
    GridFilterPopup(GridTableView* view, int column);

    QLineEdit* conditionEdit() const { return condition_; }
    QListView* valueList() const { return list_; }
    GridFilterValueModel* valueModel() const { return model_; }
    // Applies the checked values and the condition to the view and closes.
    void accept();
    // Removes the column's filter and closes.
    void clearFilter();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    GridTableView* view_;
    int column_;
    QLineEdit* condition_;
    QListView* list_;
    GridFilterValueModel* model_;
};

}  // namespace vantrel::grid

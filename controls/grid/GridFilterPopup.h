#pragma once

#include <QFrame>

class QDateEdit;
class QLabel;
class QLineEdit;
class QListView;

namespace vantrel::grid {

class GridTableView;
class GridFilterValueModel;

// The drop-down of a column header's filter button: a text condition written as the column
// shows its values (a message under it when it cannot be read), for date columns a range
// "between" two dates picked from calendars, a search over the value list, and the column's
// distinct values with check boxes ("(All)", "(Blanks)" and "(NonBlanks)" first).
class GridFilterPopup : public QFrame {
    Q_OBJECT
  public:
    GridFilterPopup(GridTableView* view, int column);

    QLineEdit* conditionEdit() const { return condition_; }
    QLabel* conditionMessage() const { return message_; }
    QLineEdit* searchEdit() const { return search_; }
    QListView* valueList() const { return list_; }
    GridFilterValueModel* valueModel() const { return model_; }
    // The two ends of the date range (null for columns other than dates).
    QDateEdit* rangeFrom() const { return from_; }
    QDateEdit* rangeTo() const { return to_; }
    // Writes the range picked as a "between" condition.
    void useRange();
    // Applies the checked values and the condition to the view and closes; a condition that
    // cannot be read is shown with its message and the drop-down stays open.
    void accept();
    // Removes the column's filter and closes.
    void clearFilter();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void checkCondition();

    GridTableView* view_;
    int column_;
    QLineEdit* condition_;
    QLabel* message_;
    QLineEdit* search_;
    QListView* list_;
    GridFilterValueModel* model_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
};

}  // namespace vantrel::grid

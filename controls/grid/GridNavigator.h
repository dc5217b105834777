#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace vantrel::grid {

class GridTableView;

// The record navigator below the rows: first, prior, next and last record, and the information
// panel with the current row's number and the row count ("5 of 1200").
class GridNavigator : public QWidget {
    Q_OBJECT
  public:
    explicit GridNavigator(GridTableView* view, QWidget* parent = nullptr);

    QToolButton* button(const QString& name) const;  // "First", "Prior", "Next", "Last"
    QString infoText() const;

  private:
    void refresh();
    GridTableView* view_;
    QLabel* info_;
};

}  // namespace vantrel::grid

#pragma once

#include <QWidget>

namespace vantrel::grid {

class GridTableView;

// The footer row under the rows, in the style sheet's footer style: the number of rows shown
// under the first column and, when more than one row is selected, the number selected under the
// next one, digits grouped by the regional settings. Its cells follow the columns' widths and
// the sideways scrolling.
class GridFooter : public QWidget {
    Q_OBJECT
  public:
    explicit GridFooter(GridTableView* view);

    // The text of the footer cell under a column, empty for none.
    QString cellText(int logical) const;
    QString rowCountText() const;
    QString selectedText() const;  // empty unless more than one row is selected

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    GridTableView* view_;
};

}  // namespace vantrel::grid

#pragma once

#include <QStringList>
#include <QWidget>

namespace vantrel::grid {

class GridTableView;

// The footer row under the rows, in the style sheet's footer style: the number of rows shown
// under the first column and, when more than one row is selected, the number selected under the
// next one, digits grouped by the regional settings. Its cells follow the columns' widths and
// the sideways scrolling. While rows load the count reads "1.234 rows loading"; rows whose load
// was stopped read "1.234 rows (incomplete)".
//
// On the accessibility bus it is a status bar read as shown: its name is its cells' texts
// ("1.234 rows, 3 selected"), and a change of them is announced as a change of the name.
class GridFooter : public QWidget {
    Q_OBJECT
  public:
    explicit GridFooter(GridTableView* view);

    // The text of the footer cell under a column, empty for none.
    QString cellText(int logical) const;
    QString rowCountText() const;
    QString selectedText() const;  // empty unless more than one row is selected
    // The non-empty cells' texts, in the columns' order, as painted.
    QStringList shownTexts() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void announce();

    GridTableView* view_;
    QString announced_;
    bool announcedLoading_ = false;
};

}  // namespace vantrel::grid

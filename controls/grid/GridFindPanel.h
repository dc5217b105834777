#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vantrel::grid {

class GridTableView;

// The find panel above the rows, shown by Ctrl+F and hidden again by Esc: a box whose text is
// looked for in every visible column as shown, the previous and next match (Shift+F3, F3 or
// Enter), "n of N matches", and a button that closes it.
class GridFindPanel : public QWidget {
    Q_OBJECT
  public:
    explicit GridFindPanel(GridTableView* view, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString statusText() const;
    // Shows the panel with the focus in its box, the text selected.
    void open();
    // Hides it, ends the search and gives the focus back to the rows.
    void close();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    GridTableView* view_;
    QLineEdit* edit_;
    QLabel* status_;
};

}  // namespace vantrel::grid

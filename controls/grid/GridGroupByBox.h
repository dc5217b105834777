#pragma once

#include <QWidget>

namespace vantrel::grid {

class GridTableView;

// The box above the headers. Empty, it reads "Drag a column header here to group by that
// column"; a header dropped into it groups the rows by that column. Grouped columns show in it
// as buttons, one step lower per level: a click reverses a level's order, dragging a button
// along the box moves its level, and dragging it out of the box ungroups the column. A right
// click on a button opens its column's header menu. From the keyboard (it takes the focus by Tab):
// Left and Right pick a level, Space or Enter reverses it, Ctrl+Left and Ctrl+Right move it,
// Delete ungroups it, Shift+F10 or the Menu key opens its header menu.
class GridGroupByBox : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kHint =
        QStringLiteral("Drag a column header here to group by that column");

    explicit GridGroupByBox(GridTableView* view, QWidget* parent = nullptr);

    // The button of a grouping level, in the box's coordinates.
    QRect levelRect(int level) const;
    // The level a header dropped at this point (box coordinates) takes.
    int levelAt(QPoint pos) const;
    QSize sizeHint() const override;
    GridTableView* view() const { return view_; }
    // The level the keyboard is on (-1: none).
    int currentLevel() const { return current_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    int buttonHeight() const;
    GridTableView* view_;
    int pressLevel_ = -1;
    int current_ = -1;
    QPoint pressPos_;
};

}  // namespace vantrel::grid

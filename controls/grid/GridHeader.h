#pragma once

#include <QHeaderView>

namespace vantrel::grid {

class GridTableView;

// The column headers of a table view: click to sort (Shift adds a level), drag to move, drag an
// edge to resize, the drop-down button opens the column's filter, and a header dragged into the
// group-by box groups by its column. The filter button shows on the header under the mouse and
// on filtered columns, so that the other headers keep their width for the column name; a header
// dragged out of the header row follows the mouse as a picture of itself.
class GridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit GridHeader(GridTableView* view);

    void setGroupDropTarget(QWidget* target) { groupTarget_ = target; }
    QRect filterButtonRect(int logical) const;
    // The modifiers of the last click, read by the view when the click sorts.
    Qt::KeyboardModifiers lastModifiers() const { return lastModifiers_; }
    // True once after a press that did not end as a click (a header dropped into the box).
    bool takeSuppressedClick();
    // Whether a column's filter button is painted: under the mouse or filtered.
    bool showsFilterButton(int logical) const;
    // The picture of a header being dragged out of the header row, while there is one.
    QWidget* dragImage() const { return dragImage_; }

  signals:
    void filterButtonClicked(int logical);
    void groupDropRequested(int logical, QPoint globalPos);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool nearSectionEdge(int x) const;
    void setHover(int logical);
    void moveDragImage(QPoint pos);
    void hideDragImage();

    GridTableView* view_;
    QWidget* groupTarget_ = nullptr;
    int pressLogical_ = -1;
    QPoint pressPos_;
    bool suppressClick_ = false;
    Qt::KeyboardModifiers lastModifiers_;
    int hover_ = -1;
    QWidget* dragImage_ = nullptr;
};

}  // namespace vantrel::grid

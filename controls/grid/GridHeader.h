#pragma once

#include <QHeaderView>

namespace vantrel::grid {

class GridTableView;

// The column headers of a table view: click to sort (Shift adds a level), drag to move, drag an
// edge to resize, the drop-down button opens the column's filter, and a header dragged into the
// group-by box groups by its column.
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

signals:
    void filterButtonClicked(int logical);
    void groupDropRequested(int logical, QPoint globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool nearSectionEdge(int x) const;

    GridTableView* view_;
    QWidget* groupTarget_ = nullptr;
    int pressLogical_ = -1;
    QPoint pressPos_;
    bool suppressClick_ = false;
    Qt::KeyboardModifiers lastModifiers_;
};

}  // namespace vantrel::grid

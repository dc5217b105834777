#pragma once

#include <QHeaderView>

namespace vantrel::grid {

class GridTableView;

// The column headers of a table view: click to sort (Shift adds a level), drag to move, drag an
// edge to resize, the drop-down button opens the column's filter, and a header dragged into the
// group-by box groups by its column, one dropped into the column chooser hides it, and a column
// dragged from the chooser is shown where it is dropped. A right click opens the header menu; a
// caption cut short shows whole in a tooltip. The filter button shows on the header under the mouse
// and on filtered columns, so that the other headers keep their width for the column name; a header
// dragged out of the header row follows the mouse as a picture of itself.
class GridHeader : public QHeaderView {
    Q_OBJECT
  public:
    explicit GridHeader(GridTableView* view);

    // The MIME type of a column dragged from the column chooser: the column's number.
    static inline const QString kColumnMime = QStringLiteral("application/x-vantrel-grid-column");

    void setGroupDropTarget(QWidget* target) { groupTarget_ = target; }
    // Where a header dropped hides its column (the column chooser).
    void setHideDropTarget(QWidget* target) { hideTarget_ = target; }
    QRect filterButtonRect(int logical) const;
    // Where a section's caption, sort arrow and filter button go inside its rectangle. The
    // arrow and the button never touch: a gap and a divider part them.
    struct SectionLayout {
        QRect text, arrow, button;
    };
    SectionLayout sectionLayout(const QRect& rect, int logical) const;
    // The width a section needs to show its whole caption, arrow and button.
    int captionWidth(int logical) const;
    // Whether a section's caption is cut short.
    bool isCaptionElided(int logical) const;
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
    void hideRequested(int logical);
    // A column dragged from the column chooser, dropped before this visual position.
    void columnDropped(int logical, int visual);
    void menuRequested(int logical, QPoint globalPos);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    bool nearSectionEdge(int x) const;
    void setHover(int logical);
    void moveDragImage(QPoint pos);
    void hideDragImage();

    GridTableView* view_;
    QWidget* groupTarget_ = nullptr;
    QWidget* hideTarget_ = nullptr;
    int pressLogical_ = -1;
    QPoint pressPos_;
    bool suppressClick_ = false;
    Qt::KeyboardModifiers lastModifiers_;
    int hover_ = -1;
    QWidget* dragImage_ = nullptr;
};

}  // namespace vantrel::grid

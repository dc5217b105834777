#pragma once

#include <QHeaderView>
#include <QTableView>
#include <functional>

namespace vantrel::spreadsheet {

// The cell grid of the spreadsheet view. It asks before an editor opens (a protected cell
// refuses and says why) and turns the clipboard and Delete keys into requests.
//
// The keyboard works as in spreadsheet programs inside a window of other controls: the arrows
// move the current cell, Tab and Shift+Tab go on to the window's next and previous control
// (a cell being edited takes its text first), Ctrl+Tab and Ctrl+Shift+Tab ask for the next and
// previous sheet, round the ends, and Ctrl+PageDown and Ctrl+PageUp likewise, stopping at the
// ends.
//
// Frozen panes keep the sheet's first rows and columns in place while the rest scrolls, as
// spreadsheet programs show a sheet saved with its panes frozen: three views over the same
// model and selection lie over this one's top rows (they scroll sideways with it), its left
// columns (they scroll up and down with it) and the corner where both meet, each with its
// own part of the row numbers and column letters. The current cell stays on this view: moved
// by the keys, a cell of the part that scrolls is scrolled into the space past the frozen
// rows and columns, never under them, and Page Down and Page Up move by that space. A cell
// under a pane is edited in the pane. A darker line marks where the freeze is.
//
// A text too wide for its cell reaches over the empty cells beside it (see SheetItemDelegate);
// the view paints such texts after its cells, over the grid lines between the cells they
// cover, also when the text's own cell lies outside the part repainted.
class SheetTableView : public QTableView {
    Q_OBJECT
  public:
    explicit SheetTableView(QWidget* parent = nullptr);

    // Called before an editor opens on index; false keeps the cell closed.
    void setEditGuard(std::function<bool(const QModelIndex&)> guard) { guard_ = std::move(guard); }
    bool isEditing() const;

    // Keeps the first rows and columns in place (0 and 0: nothing frozen). Called once the
    // model shows the sheet and before its sizes and merged ranges are set: the panes take
    // the sizes and ranges given afterwards.
    void setFrozen(int rows, int columns);
    // The rows and columns frozen (for a pane, those of the view it lies over).
    int frozenRows() const { return owner_ ? owner_->frozenRows_ : frozenRows_; }
    int frozenColumns() const { return owner_ ? owner_->frozenColumns_ : frozenColumns_; }
    // The height of the frozen rows and the width of the frozen columns in pixels, as far as
    // the cells' area shows them.
    int frozenHeight() const;
    int frozenWidth() const;
    // The pane of the frozen rows, of the frozen columns and of the corner where they meet;
    // null where nothing is frozen that way.
    SheetTableView* frozenRowPane() const { return rowPane_; }
    SheetTableView* frozenColumnPane() const { return columnPane_; }
    SheetTableView* frozenCornerPane() const { return cornerPane_; }
    // The default row height and column width changed: the panes take them too.
    void syncPaneDefaults();
    // Merged ranges, on this view and on the panes that show a part of them.
    void clearMerged();
    void addMerged(int row, int column, int rowCount, int columnCount);
    // The resize mode of the rows and columns, in the panes too.
    void setSectionResizeMode(QHeaderView::ResizeMode mode);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The last cell of the used range, where Ctrl+End goes.
    void setLastUsedCell(std::function<QModelIndex()> lastUsed) { lastUsed_ = std::move(lastUsed); }

  signals:
    void clearRequested();
    void copyRequested();
    void pasteRequested();
    void resized();
    // Ctrl+Tab (step 1, wrapping) and Ctrl+Shift+Tab (step -1, wrapping); Ctrl+PageDown and
    // Ctrl+PageUp (not wrapping).
    void sheetStepRequested(int step, bool wrap);

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    // A pane over owner's frozen part (see setFrozen).
    SheetTableView(SheetTableView* owner, bool showsRowNumbers, bool showsColumnLetters);
    bool wouldEdit(EditTrigger trigger, QEvent* event) const;
    // Lays the panes over the cells' area and brings their scroll positions in line.
    void layoutPanes();
    // The pane showing the cell, or null for a cell of the part that scrolls.
    SheetTableView* paneOf(int row, int column) const;
    // Paints the texts that reach over the cells of rect (viewport coordinates).
    void paintSpills(const QRect& rect);

    std::function<bool(const QModelIndex&)> guard_;
    std::function<QModelIndex()> lastUsed_;
    SheetTableView* owner_ = nullptr;  // set on a pane
    SheetTableView* rowPane_ = nullptr;
    SheetTableView* columnPane_ = nullptr;
    SheetTableView* cornerPane_ = nullptr;
    int frozenRows_ = 0, frozenColumns_ = 0;
};

}  // namespace vantrel::spreadsheet

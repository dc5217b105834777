#pragma once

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
class SheetTableView : public QTableView {
    Q_OBJECT
  public:
    explicit SheetTableView(QWidget* parent = nullptr);

    // Called before an editor opens on index; false keeps the cell closed.
    void setEditGuard(std::function<bool(const QModelIndex&)> guard) { guard_ = std::move(guard); }
    bool isEditing() const { return state() == EditingState; }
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

  private:
    bool wouldEdit(EditTrigger trigger, QEvent* event) const;
    std::function<bool(const QModelIndex&)> guard_;
    std::function<QModelIndex()> lastUsed_;
};

}  // namespace vantrel::spreadsheet

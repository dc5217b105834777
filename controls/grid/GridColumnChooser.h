#pragma once

#include <QListWidget>

namespace vantrel::grid {

class GridTableView;

// The column chooser ("Customize"): a small tool window listing the columns taken out of the
// view. A column dragged from it onto the headers comes back where it is dropped; Enter or a
// double click brings it back at the end; a header dragged into it leaves the view.
class GridColumnChooser : public QListWidget {
    Q_OBJECT
  public:
    explicit GridColumnChooser(GridTableView* view);

    // Lists the hidden columns again.
    void refresh();

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showItem(QListWidgetItem* item);
    GridTableView* view_;
};

}  // namespace vantrel::grid

#pragma once

#include <QObject>
#include <memory>

#include "data/pg/Columns.h"
#include "data/pg/Result.h"

namespace vantrel::grid {

// Whether the rows shown are all there is: Loading while they still arrive, Stopped when their
// load was stopped part way (the rows that came are shown, and the rest are missing).
enum class LoadState { Complete, Loading, Stopped };

// Feeds the rows of a data set to the table views bound to it. The owner of the data set hands
// over its rows, held by column (as a statement streams them) or as a fetched result read in
// place, or clears them when the data set is closed.
//
// Once the views have let go of the rows they showed before, the memory they took is given
// back to the system: a reload of a large register would otherwise keep both sets of rows'
// worth of memory for the rest of the run.
class GridDataSource : public QObject {
    Q_OBJECT
  public:
    explicit GridDataSource(QObject* parent = nullptr) : QObject(parent) {}

    void setColumns(std::shared_ptr<const pg::Columns> columns);
    void setResult(const pg::Result& result);
    void clear();
    bool isActive() const { return active_; }

    // Rows that are still arriving: the views show the columns at once, and each rowsArrived()
    // the rows added to them since (the owner adds rows only between calls, on this thread).
    // endLoading() says whether the last row came in or the load was stopped; either way the
    // views then sort, filter and group every row there is.
    void beginLoading(std::shared_ptr<const pg::Columns> columns);
    void rowsArrived() { emit rowsAdded(); }
    void endLoading(bool complete);
    LoadState loadState() const { return state_; }
    // The rows (no columns and no rows when not active).
    const std::shared_ptr<const pg::Columns>& columns() const { return columns_; }

  signals:
    void dataChanged();
    void rowsAdded();
    void loadEnded();

  private:
    // Hands the rows over and returns the freed memory once the previous ones are gone.
    void replace(std::shared_ptr<const pg::Columns> columns, bool active, LoadState state);

    std::shared_ptr<const pg::Columns> columns_ = pg::Columns::none();
    bool active_ = false;
    LoadState state_ = LoadState::Complete;
};

}  // namespace vantrel::grid

#pragma once

#include <QObject>

#include "data/pg/Result.h"

namespace vantrel::grid {

// Feeds the rows of a data set to the table views bound to it. The owner of the data set hands
// over each fetched result, or clears it when the data set is closed.
//
// Once the views have let go of the result they showed before, the memory it took is given
// back to the system: a reload of a large register would otherwise keep both results' worth of
// memory for the rest of the run.
class GridDataSource : public QObject {
    Q_OBJECT
  public:
    explicit GridDataSource(QObject* parent = nullptr) : QObject(parent) {}

    void setResult(pg::Result result);
    void clear();
    bool isActive() const { return active_; }
    const pg::Result& result() const { return result_; }

  signals:
    void dataChanged();

  private:
    // Hands the result over and returns the freed memory once the previous one is gone.
    void replace(pg::Result result, bool active);

    pg::Result result_;
    bool active_ = false;
};

}  // namespace vantrel::grid

#pragma once

#include <QObject>

#include "data/pg/Result.h"

namespace vantrel::grid {

// Feeds the rows of a data set to the table views bound to it. The owner of the data set hands
// over each fetched result, or clears it when the data set is closed.
class GridDataSource : public QObject {
    Q_OBJECT
public:
    explicit GridDataSource(QObject* parent = nullptr) : QObject(parent) {}

    void setResult(pg::Result result) {
        result_ = std::move(result);
        active_ = true;
        emit dataChanged();
    }
    void clear() {
        result_ = pg::Result();
        active_ = false;
        emit dataChanged();
    }
    bool isActive() const { return active_; }
    const pg::Result& result() const { return result_; }

signals:
    void dataChanged();

private:
    pg::Result result_;
    bool active_ = false;
};

}  // namespace vantrel::grid

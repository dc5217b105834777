#include "controls/grid/GridDataSource.h"

#include "common/platform/Memory.h"

namespace vantrel::grid {

void GridDataSource::setColumns(std::shared_ptr<const pg::Columns> columns) {
    replace(columns ? std::move(columns) : pg::Columns::none(), true, LoadState::Complete);
}

void GridDataSource::beginLoading(std::shared_ptr<const pg::Columns> columns) {
    replace(columns ? std::move(columns) : pg::Columns::none(), true, LoadState::Loading);
}

void GridDataSource::endLoading(bool complete) {
    if (state_ != LoadState::Loading) return;
    state_ = complete ? LoadState::Complete : LoadState::Stopped;
    emit loadEnded();
}

void GridDataSource::setResult(const pg::Result& result) { setColumns(pg::Columns::over(result)); }

void GridDataSource::clear() { replace(pg::Columns::none(), false, LoadState::Complete); }

void GridDataSource::replace(std::shared_ptr<const pg::Columns> columns, bool active,
                             LoadState state) {
    const bool hadRows = columns_->rowCount() > 0;
    {
        std::shared_ptr<const pg::Columns> previous = std::move(columns_);
        columns_ = std::move(columns);
        active_ = active;
        state_ = state;
        emit dataChanged();  // the views take the new rows and drop the old
    }
    // The columns are many blocks; freed, they stay with the allocator unless it is asked to
    // give back the pages they left empty.
    if (hadRows) platform::releaseFreedMemory();
}

}  // namespace vantrel::grid

#include "controls/grid/GridDataSource.h"

#include "common/platform/Memory.h"

namespace vantrel::grid {

void GridDataSource::setColumns(std::shared_ptr<const pg::Columns> columns) {
    replace(columns ? std::move(columns) : pg::Columns::none(), true);
}

void GridDataSource::setResult(const pg::Result& result) { setColumns(pg::Columns::over(result)); }

void GridDataSource::clear() { replace(pg::Columns::none(), false); }

void GridDataSource::replace(std::shared_ptr<const pg::Columns> columns, bool active) {
    const bool hadRows = columns_->rowCount() > 0;
    {
        std::shared_ptr<const pg::Columns> previous = std::move(columns_);
        columns_ = std::move(columns);
        active_ = active;
        emit dataChanged();  // the views take the new rows and drop the old
    }
    // The columns are many blocks; freed, they stay with the allocator unless it is asked to
    // give back the pages they left empty.
    if (hadRows) platform::releaseFreedMemory();
}

}  // namespace vantrel::grid

/*
 * Holds the header's column titles: appendColumn adds one section at the end, and headerData
 * serves each title for horizontal display requests only.
 */
#include "controls/grid/GridHeaderModel.h"

namespace vantrel::grid {

void GridHeaderModel::appendColumn(const std::string& title) {
    int c = static_cast<int>(titles_.size());
    beginInsertColumns(QModelIndex(), c, c);
    titles_.push_back(QString::fromStdString(title));
    endInsertColumns();
}

int GridHeaderModel::columnCount(const QModelIndex& parent) const {
    // Only the invisible root has columns; any valid parent reports none, so the model stays flat.
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant GridHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < static_cast<int>(titles_.size()))
        return titles_[section];
    return {};
}

}  // namespace vantrel::grid

#include "controls/grid/GridFilterValueModel.h"

#include <algorithm>
#include <string>

#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

GridFilterValueModel::GridFilterValueModel(const GridTableView* view, int column, QObject* parent)
    : QAbstractListModel(parent), view_(view), column_(column) {
    values_ = view->rows().distinctValues(column, hasBlanks_);
    std::size_t entries = values_.size() + (hasBlanks_ ? 1 : 0);
    auto it = view->rows().filters().find(column);
    if (it == view->rows().filters().end() || !it->second.byValues) {
        checked_.assign(entries, 1);
    } else {
        const ColumnFilter& f = it->second;
        checked_.assign(entries, 0);
        if (hasBlanks_) checked_[0] = f.blanks;
        for (std::size_t i = 0; i < values_.size(); ++i)
            checked_[i + (hasBlanks_ ? 1 : 0)] =
                std::find(f.values.begin(), f.values.end(), values_[i]) != f.values.end();
    }
    checkedCount_ = static_cast<int>(std::count(checked_.begin(), checked_.end(), 1));
}

int GridFilterValueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(checked_.size()) + 1;
}

QVariant GridFilterValueModel::data(const QModelIndex& index, int role) const {
    int r = index.row();
    if (!index.isValid() || r < 0 || r >= rowCount()) return {};
    if (role == Qt::DisplayRole) {
        if (r == 0) return QStringLiteral("(All)");
        if (hasBlanks_ && r == 1) return QStringLiteral("(Blanks)");
        return view_->valueText(column_, values_[r - fixedRows()]);
    }
    if (role == Qt::CheckStateRole) {
        bool on = r == 0 ? allChecked() : checked_[r - 1] != 0;
        if (r == 0 && !on && checkedCount_ > 0) return Qt::PartiallyChecked;
        return on ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

Qt::ItemFlags GridFilterValueModel::flags(const QModelIndex& index) const {
    // Not user-checkable: the drop-down toggles an entry wherever its row is clicked.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridFilterValueModel::setEntry(int entry, bool checked) {
    if ((checked_[entry] != 0) == checked) return;
    checked_[entry] = checked;
    checkedCount_ += checked ? 1 : -1;
}

bool GridFilterValueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    bool on = value.toInt() != Qt::Unchecked;
    if (index.row() == 0) {
        for (std::size_t e = 0; e < checked_.size(); ++e) setEntry(static_cast<int>(e), on);
        emit dataChanged(this->index(0), this->index(rowCount() - 1));
    } else {
        setEntry(index.row() - 1, on);
        emit dataChanged(index, index);
        emit dataChanged(this->index(0), this->index(0));
    }
    return true;
}

void GridFilterValueModel::toggle(const QModelIndex& index) {
    if (!index.isValid()) return;
    const bool on = data(index, Qt::CheckStateRole).toInt() != Qt::Checked;
    setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

bool GridFilterValueModel::setChecked(const QString& text, bool checked) {
    for (int r = 0; r < rowCount(); ++r)
        if (data(index(r), Qt::DisplayRole).toString() == text)
            return setData(index(r), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return false;
}

bool GridFilterValueModel::allChecked() const {
    return checkedCount_ == static_cast<int>(checked_.size());
}

std::vector<std::string_view> GridFilterValueModel::checkedValues() const {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (checked_[i + (hasBlanks_ ? 1 : 0)]) out.push_back(values_[i]);
    return out;
}

}  // namespace vantrel::grid

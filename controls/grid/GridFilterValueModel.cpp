#include "controls/grid/GridFilterValueModel.h"

#include <algorithm>
#include <string>

#include "controls/grid/GridTableView.h"
#include "controls/grid/TextFold.h"

namespace vantrel::grid {

GridFilterValueModel::GridFilterValueModel(const GridTableView* view, int column, QObject* parent)
    : QAbstractListModel(parent), view_(view), column_(column) {
    values_ = view->rows().distinctValues(column, hasBlanks_);
    auto it = view->rows().filters().find(column);
    if (it == view->rows().filters().end() || !(it->second.byValues || it->second.nonBlanks)) {
        checked_.assign(values_.size(), 1);
        blanks_ = true;
    } else if (!it->second.byValues) {  // non-blanks
        checked_.assign(values_.size(), 1);
        blanks_ = false;
    } else {
        const ColumnFilter& f = it->second;
        blanks_ = f.blanks;
        checked_.assign(values_.size(), 0);
        if (!f.values.empty()) {
            std::unordered_set<std::string_view> in(f.values.begin(), f.values.end());
            for (std::size_t i = 0; i < values_.size(); ++i) checked_[i] = in.contains(values_[i]);
        }
    }
    checkedCount_ = static_cast<int>(std::count(checked_.begin(), checked_.end(), 1));
}

int GridFilterValueModel::fixedRows() const {
    if (searching_) return 1;
    return 1 + (hasBlanks_ ? 1 : 0) + (hasBlanks_ && !values_.empty() ? 1 : 0);
}

int GridFilterValueModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return fixedRows() + static_cast<int>(searching_ ? found_.size() : values_.size());
}

GridFilterValueModel::Entry GridFilterValueModel::entryAt(int row, int& value) const {
    value = -1;
    if (row == 0) return Entry::All;
    if (!searching_ && hasBlanks_) {
        if (row == 1) return Entry::Blanks;
        if (row == 2 && !values_.empty()) return Entry::NonBlanks;
    }
    const int i = row - fixedRows();
    value = searching_ ? found_[i] : i;
    return Entry::Value;
}

Qt::CheckState GridFilterValueModel::stateOf(int checkedCount, int count) const {
    if (checkedCount == count) return Qt::Checked;
    return checkedCount == 0 ? Qt::Unchecked : Qt::PartiallyChecked;
}

QVariant GridFilterValueModel::data(const QModelIndex& index, int role) const {
    int r = index.row();
    if (!index.isValid() || r < 0 || r >= rowCount()) return {};
    int value;
    const Entry e = entryAt(r, value);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (e) {
            case Entry::All:
                return kAll;
            case Entry::Blanks:
                return kBlanks;
            case Entry::NonBlanks:
                return kNonBlanks;
            case Entry::Value:
                return view_->valueText(column_, values_[value]);
        }
    }
    if (role == Qt::CheckStateRole) {
        const int values = static_cast<int>(values_.size());
        switch (e) {
            case Entry::All:
                if (searching_) return stateOf(foundChecked_, static_cast<int>(found_.size()));
                return stateOf(checkedCount_ + (hasBlanks_ && blanks_ ? 1 : 0),
                               values + (hasBlanks_ ? 1 : 0));
            case Entry::Blanks:
                return blanks_ ? Qt::Checked : Qt::Unchecked;
            case Entry::NonBlanks:
                return stateOf(checkedCount_, values);
            case Entry::Value:
                return checked_[value] ? Qt::Checked : Qt::Unchecked;
        }
    }
    return {};
}

Qt::ItemFlags GridFilterValueModel::flags(const QModelIndex& index) const {
    // Not user-checkable: the drop-down toggles an entry wherever its row is clicked.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridFilterValueModel::setValue(int value, bool checked) {
    if ((checked_[value] != 0) == checked) return;
    checked_[value] = checked;
    checkedCount_ += checked ? 1 : -1;
}

bool GridFilterValueModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    const bool on = value.toInt() != Qt::Unchecked;
    int v;
    switch (entryAt(index.row(), v)) {
        case Entry::All:
            if (searching_) {
                for (int32_t f : found_) setValue(f, on);
                foundChecked_ = on ? static_cast<int>(found_.size()) : 0;
            } else {
                for (std::size_t i = 0; i < values_.size(); ++i) setValue(static_cast<int>(i), on);
                blanks_ = on;
            }
            break;
        case Entry::Blanks:
            blanks_ = on;
            break;
        case Entry::NonBlanks:
            for (std::size_t i = 0; i < values_.size(); ++i) setValue(static_cast<int>(i), on);
            break;
        case Entry::Value:
            if (searching_ && (checked_[v] != 0) != on) foundChecked_ += on ? 1 : -1;
            setValue(v, on);
            break;
    }
    emit dataChanged(this->index(0), this->index(rowCount() - 1));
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

void GridFilterValueModel::setSearch(const QString& text) {
    beginResetModel();
    if (text.isEmpty()) {
        if (searching_) {
            checked_ = std::move(beforeSearch_);
            beforeSearch_ = {};
            checkedCount_ = static_cast<int>(std::count(checked_.begin(), checked_.end(), 1));
        }
        searching_ = false;
        found_ = {};
    } else {
        if (!searching_) beforeSearch_ = checked_;
        searching_ = true;
        found_.clear();
        const FoldedText needle(text);
        // Texts are searched in place; other values as they are shown.
        const CellKind kind = view_->rows().kindOf(column_);
        const bool raw = kind == CellKind::Text || kind == CellKind::Plain;
        for (std::size_t i = 0; i < values_.size(); ++i)
            if (raw ? needle.in(values_[i]) : needle.in(view_->valueText(column_, values_[i])))
                found_.push_back(static_cast<int32_t>(i));
        std::fill(checked_.begin(), checked_.end(), 0);
        for (int32_t f : found_) checked_[f] = 1;
        checkedCount_ = foundChecked_ = static_cast<int>(found_.size());
    }
    endResetModel();
}

bool GridFilterValueModel::allChecked() const {
    return !searching_ && checkedCount_ == static_cast<int>(values_.size()) &&
           (!hasBlanks_ || blanks_);
}

std::vector<std::string_view> GridFilterValueModel::checkedValues() const {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (checked_[i]) out.push_back(values_[i]);
    return out;
}

ColumnFilter GridFilterValueModel::filter() const {
    ColumnFilter f;
    if (allChecked()) return f;
    if (!searching_ && checkedCount_ == static_cast<int>(values_.size()) && checkedCount_ > 0) {
        f.nonBlanks = true;  // every value but no blank: no list of them all
        return f;
    }
    f.byValues = true;
    f.blanks = !searching_ && blanksChecked();
    for (std::string_view v : checkedValues()) f.values.emplace_back(v);
    return f;
}

}  // namespace vantrel::grid

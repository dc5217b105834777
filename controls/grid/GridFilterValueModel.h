#pragma once

#include <QAbstractListModel>
#include <string_view>
#include <vector>

namespace vantrel::grid {

class GridTableView;

// The check list of a filter drop-down: "(All)", "(Blanks)" when the column has empty values,
// then the column's distinct values. The values are read in place from the view's result.
class GridFilterValueModel : public QAbstractListModel {
    Q_OBJECT
  public:
    GridFilterValueModel(const GridTableView* view, int column, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Checks an unchecked or partly checked entry, unchecks a checked one.
    void toggle(const QModelIndex& index);
    // Checks or unchecks an entry by its shown text; false when there is no such entry.
    bool setChecked(const QString& text, bool checked);
    bool allChecked() const;
    bool blanksChecked() const { return hasBlanks_ && checked_[0]; }
    // The checked values in the server's text.
    std::vector<std::string_view> checkedValues() const;

  private:
    int fixedRows() const { return hasBlanks_ ? 2 : 1; }
    void setEntry(int entry, bool checked);

    const GridTableView* view_;
    int column_;
    bool hasBlanks_ = false;
    std::vector<std::string_view> values_;
    std::vector<char> checked_;  // entries: blanks first (when present), then the values
    int checkedCount_ = 0;
};

}  // namespace vantrel::grid

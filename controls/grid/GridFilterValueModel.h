#pragma once

#include <QAbstractListModel>
#include <string_view>
#include <vector>

#include "controls/grid/GridRows.h"

namespace vantrel::grid {

class GridTableView;

// The check list of a filter drop-down: "(All)", then "(Blanks)" and "(NonBlanks)" when the
// column has empty values, then the column's distinct values. The values are read in place
// from the view's result.
//
// A search narrows the list to the values whose shown text contains it (without regard to
// letter case); while it is on, "(All)" stands for the values found, and the filter keeps the
// checked values among them, as spreadsheet programs do.
class GridFilterValueModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static inline const QString kAll = QStringLiteral("(All)");
    static inline const QString kBlanks = QStringLiteral("(Blanks)");
    static inline const QString kNonBlanks = QStringLiteral("(NonBlanks)");

    GridFilterValueModel(const GridTableView* view, int column, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Checks an unchecked or partly checked entry, unchecks a checked one.
    void toggle(const QModelIndex& index);
    // Checks or unchecks an entry by its shown text; false when there is no such entry.
    bool setChecked(const QString& text, bool checked);
    // Shows only the values whose shown text contains the text, all of them checked; an
    // empty text shows every value again, checked as before the search.
    void setSearch(const QString& text);
    bool searching() const { return searching_; }
    int valueCount() const { return static_cast<int>(values_.size()); }

    bool allChecked() const;
    bool blanksChecked() const { return hasBlanks_ && blanks_; }
    // The checked values in the server's text (among the values found, while searching).
    std::vector<std::string_view> checkedValues() const;
    // The filter the checks make, without a condition.
    ColumnFilter filter() const;

  private:
    enum class Entry { All, Blanks, NonBlanks, Value };
    Entry entryAt(int row, int& value) const;
    int fixedRows() const;
    void setValue(int value, bool checked);
    // Check state of a set of values: Checked, Unchecked or PartiallyChecked.
    Qt::CheckState stateOf(int checkedCount, int count) const;

    const GridTableView* view_;
    int column_;
    bool hasBlanks_ = false;
    bool blanks_ = true;
    std::vector<std::string_view> values_;
    std::vector<char> checked_;  // by value
    int checkedCount_ = 0;
    bool searching_ = false;
    std::vector<int32_t> found_;  // values shown while searching
    int foundChecked_ = 0;
    std::vector<char> beforeSearch_;  // the checks to go back to when the search is cleared
};

}  // namespace vantrel::grid

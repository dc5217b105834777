#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/RegionalSettings.h"
#include "controls/grid/CellFormat.h"
#include "controls/grid/Collation.h"
#include "data/pg/Columns.h"
#include "data/pg/Result.h"

namespace vantrel::grid {

// One level of sorting or grouping: a grid column and its direction.
struct SortLevel {
    int column = -1;
    bool descending = false;
    bool operator==(const SortLevel&) const = default;
};

// The filter of one grid column: a set of checked values, or all non-null values, and/or a
// text condition (see FilterCondition: written as the column shows its values). Null values
// pass the value list only through `blanks`, and never a condition.
struct ColumnFilter {
    bool byValues = false;            // only rows with a checked value pass
    std::vector<std::string> values;  // checked values, in the server's text
    bool blanks = false;              // with byValues: null values pass
    std::string condition;            // empty for none
    bool nonBlanks = false;           // "(NonBlanks)": every non-null value passes
    bool active() const { return byValues || nonBlanks || !condition.empty(); }
};

// The rows a grid shows, over rows held by column (pg::Columns), read in place: the rows that pass
// the filters, in the order of the sort levels, cut into groups. The result is never changed or
// copied; the order is an index of row numbers (4 bytes a row). Grouped columns sort first. Texts
// sort by the collation of the regional settings, through the rank of each distinct value, worked
// out once per column and kept for the two columns sorted last.
class GridRows {
  public:
    struct Group {
        int32_t first = 0;  // first data position of the group
        int32_t count = 0;  // data rows in it
        int32_t level = 0;  // 0 for the outermost grouping
        bool expanded = false;
    };
    struct Item {
        bool group = false;
        int level = 0;  // groups: their level; data rows: the number of grouping levels
        int index = 0;  // data position, or group number
    };

    // Binds rows held in columns: fieldOfColumn gives the column of each grid column, -1 when
    // the rows lack it (its values are null). The settings are kept and applied to the new
    // rows. result, when given, is only kept for result(): every value is read from the
    // columns.
    void setColumns(std::shared_ptr<const pg::Columns> columns, std::vector<int> fieldOfColumn,
                    pg::Result result = {}, bool loading = false);
    // Binds a fetched result, its values read in place (pg::Columns::over); kept for result().
    void setResult(pg::Result result, std::vector<int> fieldOfColumn);
    void clear();
    // The rows, by column (no columns and no rows before any are bound).
    const pg::Columns& columns() const { return *columns_; }
    const std::shared_ptr<const pg::Columns>& sharedColumns() const { return columns_; }
    // The result bound by setResult (a null result for rows bound by setColumns).
    const pg::Result& result() const { return result_; }
    int columnCount() const { return static_cast<int>(fieldOf_.size()); }
    int fieldOf(int column) const;

    bool isNull(int row, int column) const;
    std::string_view value(int row, int column) const;
    // How a column's values are shown (Plain for a column the result lacks).
    CellKind kindOf(int column) const;

    // The regional settings conditions are read in and texts are ordered by.
    void setRegionalSettings(const RegionalSettings& settings);
    const RegionalSettings& regionalSettings() const { return settings_; }
    const Collation& collation() const { return *collation_; }

    void setSortLevels(std::vector<SortLevel> levels);
    const std::vector<SortLevel>& sortLevels() const { return sort_; }
    void setGroupLevels(std::vector<SortLevel> levels);
    const std::vector<SortLevel>& groupLevels() const { return groups_; }
    // Throws vantrel::Error, and keeps the filters as they were, when the condition does not
    // parse in the column's format.
    void setFilter(int column, ColumnFilter filter);
    void clearFilters();
    const std::map<int, ColumnFilter>& filters() const { return filters_; }
    // Whether the row passes every filter.
    bool passes(int row) const;

    // Rows still arriving (the columns grow while they are shown; setColumns with loading, or
    // setLoading): each extend() shows the rows added since, in the order they came, through
    // the filters; sorted or grouped rows show only once loading ends (setLoading(false) puts
    // every row in its place). Nothing read from the values is kept across a load.
    void setLoading(bool loading);
    bool isLoading() const { return loading_; }
    // True when rows were added to those shown.
    bool extend();

    // Rows passing the filters, in display order: data positions 0 .. rowCount()-1.
    int rowCount() const { return static_cast<int>(index_.size()); }
    int rowAt(int position) const { return index_[position]; }
    // Data position of a result row, -1 when filtered out.
    int positionOf(int row) const;

    // The list the view shows: group rows and the data rows of expanded groups.
    int displayCount() const;
    Item displayItem(int i) const;
    int groupCount() const { return static_cast<int>(groupList_.size()); }
    const Group& group(int g) const { return groupList_[g]; }
    void setExpanded(int g, bool expanded);
    void setAllExpanded(bool expanded);
    // Expands the groups holding a data position so that it is shown.
    void reveal(int position);
    // The display row of a data position; when a collapsed group hides it, that group's row.
    int displayIndexOf(int position) const;
    // The first data position at or under a display row.
    int positionAt(int displayIndex) const;

    // Which bytes the values of a text column of the result hold, one bit each, once
    // prepareSearch() has read them; null before. A search passes over a column that lacks a
    // letter it looks for.
    const std::array<uint64_t, 4>* bytesOf(int field) const;
    // The same for pairs of bytes one after the other (bit (a << 8 | b)).
    const std::vector<uint64_t>* pairsOf(int field) const;
    // Reads the text columns for bytesOf(), up to `rows` values at a time (the view goes on
    // while the find panel is open, between events); false once every text column is read.
    bool prepareSearch(int rows) const;

    // Distinct non-null values of a column over all rows, sorted as the column sorts.
    std::vector<std::string_view> distinctValues(int column, bool& hasNull) const;

    // Bytes held beyond the rows' columns (row index, display list, groups).
    std::size_t memoryBytes() const;

  private:
    // The ranks of a text column's values in the collation's order, by result row (0: null).
    const std::vector<uint32_t>& textRanks(int field) const;
    void rebuild();
    // Drops what was worked out from the columns' values (ranks, the bytes texts hold).
    void forgetValues();
    // Adds the rows from .. to-1 that pass the filters to the index, in their order.
    void filterInto(int from, int to);
    void rebuildDisplay();
    std::string groupPath(const Group& g) const;
    bool isExpanded(const Group& g) const;

    pg::Result result_;
    std::shared_ptr<const pg::Columns> columns_ = pg::Columns::none();
    std::vector<int> fieldOf_;
    RegionalSettings settings_;
    std::unique_ptr<Collation> collation_ = std::make_unique<Collation>();
    mutable std::vector<std::pair<int, std::vector<uint32_t>>> ranks_;  // by field, last used last
    mutable std::vector<std::array<uint64_t, 4>> bytes_;                // by field
    mutable std::vector<char> bytesKnown_;
    mutable int scanField_ = -1, scanRow_ = 0;          // the column being read for bytesOf()
    mutable std::vector<std::vector<uint64_t>> pairs_;  // by field
    mutable std::vector<unsigned char> scanSeen_;       // bytes, then pairs of bytes
    std::vector<SortLevel> sort_, groups_;
    std::map<int, ColumnFilter> filters_;
    std::vector<int32_t> index_;
    bool loading_ = false;
    int indexed_ = 0;  // rows of the columns the index has seen
    std::vector<Group> groupList_;
    std::vector<int32_t> display_;  // >= 0: data position; < 0: -(group + 1)
    // Groups whose state differs from allExpanded_, by the values leading to them.
    std::unordered_set<std::string> toggled_;
    bool allExpanded_ = false;
};

}  // namespace vantrel::grid

#include <gtest/gtest.h>

#include "controls/grid/GridRows.h"
#include "tests/controls/grid/ResultBuilder.h"

using namespace vantrel;
using namespace vantrel::grid;
using vantrel::test::makeResult;
namespace oid = vantrel::pg::oid;

namespace {

enum Col { Serial, Articol, Qty, Data, Obs, Missing };

// Five rows in the server's order; the grid's sixth column is one the result lacks.
class GridRowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        result = makeResult({{"serial_no", oid::Varchar, 54},
                             {"articol", oid::Varchar, 54},
                             {"qty", oid::Int4},
                             {"data", oid::Date},
                             {"obs", oid::Text}},
                            {{"S1", "B", "10", "2024-01-02", "x"},
                             {"S2", "A", "9", std::nullopt, "Alpha"},
                             {"S3", "B", "100", "2024-01-01", std::nullopt},
                             {"S4", std::nullopt, "9", "2023-12-31", "beta"},
                             {"S5", "A", "-1", "2024-01-02", "ALPHABET"}});
        rows.setResult(result, {0, 1, 2, 3, 4, -1});
    }

    std::vector<int> order() const {
        std::vector<int> out;
        for (int p = 0; p < rows.rowCount(); ++p) out.push_back(rows.rowAt(p));
        return out;
    }

    pg::Result result;
    GridRows rows;
};

}  // namespace

TEST_F(GridRowsTest, SortOrdersTheIndexAndNeverTheData) {
    struct Case {
        std::vector<SortLevel> levels;
        std::vector<int> order;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4}},
        {{{Articol, false}}, {3, 1, 4, 0, 2}},  // nulls first, ties keep server order
        {{{Articol, true}}, {0, 2, 1, 4, 3}},
        {{{Qty, false}}, {4, 1, 3, 0, 2}},  // numbers, not text: 9 before 10 and 100
        {{{Qty, true}}, {2, 0, 1, 3, 4}},
        {{{Articol, false}, {Qty, true}}, {3, 1, 4, 2, 0}},
        {{{Data, false}}, {1, 3, 2, 0, 4}},
        {{{Missing, false}}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        rows.setSortLevels(c.levels);
        EXPECT_EQ(order(), c.order) << c.levels.size();
    }
    // The result itself is untouched.
    EXPECT_EQ(rows.result().raw(), result.raw());
    EXPECT_EQ(result.value(0, 0), "S1");
    EXPECT_EQ(result.value(4, 0), "S5");
}

TEST_F(GridRowsTest, FiltersKeepMatchingRows) {
    auto values = [](std::vector<std::string> v, bool blanks = false) {
        ColumnFilter f;
        f.byValues = true;
        f.values = std::move(v);
        f.blanks = blanks;
        return f;
    };
    auto condition = [](std::string text) {
        ColumnFilter f;
        f.condition = std::move(text);
        return f;
    };
    struct Case {
        std::vector<std::pair<int, ColumnFilter>> filters;
        std::vector<int> order;
    } cases[] = {
        {{{Articol, values({"A"})}}, {1, 4}},
        {{{Articol, values({"A"}, true)}}, {1, 3, 4}},
        {{{Articol, values({}, true)}}, {3}},
        {{{Obs, condition("alpha")}}, {1, 4}},  // contains, any letter case; nulls fail
        {{{Qty, condition(">= 10")}}, {0, 2}},  // as numbers
        {{{Qty, condition("=9")}}, {1, 3}},
        {{{Serial, condition("<> S1")}}, {1, 2, 3, 4}},
        {{{Data, condition("< 2024-01-02")}}, {2, 3}},
        {{{Articol, values({"B"})}, {Qty, condition("> 50")}}, {2}},
        {{{Missing, condition("a")}}, {}},
        {{{Obs, ColumnFilter{}}}, {0, 1, 2, 3, 4}},  // an empty filter is no filter
    };
    for (const Case& c : cases) {
        rows.clearFilters();
        for (auto& [column, f] : c.filters) rows.setFilter(column, f);
        EXPECT_EQ(order(), c.order) << c.filters.front().first;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(rows.passes(row), rows.positionOf(row) >= 0) << row;
    }
}

TEST_F(GridRowsTest, GroupsShowCountsAndExpandToTheirRows) {
    rows.setGroupLevels({{Articol, false}});
    ASSERT_EQ(rows.groupCount(), 3);  // (null), A, B
    EXPECT_EQ(rows.group(0).count, 1);
    EXPECT_EQ(rows.group(1).count, 2);
    EXPECT_EQ(rows.group(2).count, 2);
    EXPECT_EQ(rows.displayCount(), 3);  // collapsed at first
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rows.displayItem(i).group);

    rows.setExpanded(1, true);
    ASSERT_EQ(rows.displayCount(), 5);
    EXPECT_FALSE(rows.displayItem(2).group);
    EXPECT_EQ(rows.rowAt(rows.displayItem(2).index), 1);  // S2
    EXPECT_EQ(rows.rowAt(rows.displayItem(3).index), 4);  // S5
    EXPECT_TRUE(rows.displayItem(4).group);

    // A row inside a collapsed group is found at its group's row; reveal opens the group.
    int s3 = rows.positionOf(2);
    EXPECT_EQ(rows.displayIndexOf(s3), 4);
    rows.reveal(s3);
    EXPECT_EQ(rows.displayIndexOf(s3), 6);

    // Expansion survives a change of sort order inside the groups.
    rows.setSortLevels({{Qty, false}});
    EXPECT_EQ(rows.displayCount(), 7);
    EXPECT_EQ(rows.rowAt(rows.displayItem(2).index), 4);  // A: -1 before 9
    EXPECT_EQ(rows.rowAt(rows.displayItem(5).index), 0);  // B: 10 before 100
}

TEST_F(GridRowsTest, NestedGroupsAndGroupOrder) {
    rows.setGroupLevels({{Articol, true}, {Data, false}});
    rows.setAllExpanded(true);
    // B: 2024-01-01 (S3), 2024-01-02 (S1); A: null (S2), 2024-01-02 (S5); null: 2023-12-31 (S4)
    std::vector<std::string> shown;
    for (int i = 0; i < rows.displayCount(); ++i) {
        auto it = rows.displayItem(i);
        if (it.group) {
            const auto& g = rows.group(it.index);
            int column = rows.groupLevels()[g.level].column;
            int row = rows.rowAt(g.first);
            shown.push_back(
                std::string(g.level, ' ') +
                (rows.isNull(row, column) ? "-" : std::string(rows.value(row, column))) + "(" +
                std::to_string(g.count) + ")");
        } else {
            shown.push_back(std::string(rows.value(rows.rowAt(it.index), Serial)));
        }
    }
    std::vector<std::string> expected = {"B(2)", " 2024-01-01(1)", "S3", " 2024-01-02(1)", "S1",
                                         "A(2)", " -(1)",          "S2", " 2024-01-02(1)", "S5",
                                         "-(1)", " 2023-12-31(1)", "S4"};
    EXPECT_EQ(shown, expected);
    rows.setExpanded(0, false);
    EXPECT_EQ(rows.displayCount(), 9);
}

TEST_F(GridRowsTest, DistinctValuesSortAsTheColumnSorts) {
    bool hasNull = false;
    auto articol = rows.distinctValues(Articol, hasNull);
    EXPECT_TRUE(hasNull);
    EXPECT_EQ(articol, (std::vector<std::string_view>{"A", "B"}));
    auto qty = rows.distinctValues(Qty, hasNull);
    EXPECT_FALSE(hasNull);
    EXPECT_EQ(qty, (std::vector<std::string_view>{"-1", "9", "10", "100"}));
}

TEST_F(GridRowsTest, AMissingColumnReadsAsNullAndSettingsCarryToTheNextResult) {
    EXPECT_TRUE(rows.isNull(0, Missing));
    rows.setSortLevels({{Qty, false}});
    rows.setFilter(Articol, ColumnFilter{true, {"B"}, false, ""});
    auto next = makeResult({{"articol", oid::Varchar, 54}, {"qty", oid::Int4}},
                           {{"B", "7"}, {"A", "1"}, {"B", "3"}});
    rows.setResult(next, {-1, 0, 1, -1, -1, -1});
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.rowAt(0), 2);
    EXPECT_EQ(rows.rowAt(1), 0);
}

TEST(GridRowsKeysTest, GroupsHoldEqualValuesWhereverTheSortKeysCannotTell) {
    // Text keys keep 8 bytes after the shared prefix, so long values that agree there, and the
    // empty text against null, need their values compared; numbers group by value.
    const pg::Result r =
        makeResult({{"code", oid::Varchar, 54}, {"qty", oid::Numeric}}, {{"K-aaaaaaaa1", "1.0"},
                                                                         {"K-aaaaaaaa2", "1"},
                                                                         {"", "-0"},
                                                                         {std::nullopt, "0"},
                                                                         {"K-aaaaaaaa1", "2"}});
    GridRows rows;
    rows.setResult(r, {0, 1});
    struct Case {
        int column;
        std::vector<int> order;
        std::vector<int> counts;
    } cases[] = {
        {0, {3, 2, 0, 4, 1}, {1, 1, 2, 1}},  // null, "", K-aaaaaaaa1 (2), K-aaaaaaaa2
        {1, {2, 3, 0, 1, 4}, {2, 2, 1}},     // -0 = 0, 1.0 = 1, 2
    };
    for (const Case& c : cases) {
        rows.setGroupLevels({{c.column, false}});
        std::vector<int> order, counts;
        for (int p = 0; p < rows.rowCount(); ++p) order.push_back(rows.rowAt(p));
        for (int g = 0; g < rows.groupCount(); ++g) counts.push_back(rows.group(g).count);
        EXPECT_EQ(order, c.order) << c.column;
        EXPECT_EQ(counts, c.counts) << c.column;
    }
    // The filter list holds every distinct text once, in the column's order.
    bool hasNull = false;
    EXPECT_EQ(rows.distinctValues(0, hasNull),
              (std::vector<std::string_view>{"", "K-aaaaaaaa1", "K-aaaaaaaa2"}));
    EXPECT_TRUE(hasNull);
    EXPECT_EQ(rows.distinctValues(1, hasNull),
              (std::vector<std::string_view>{"-0", "0", "1", "1.0", "2"}));
    EXPECT_FALSE(hasNull);
}

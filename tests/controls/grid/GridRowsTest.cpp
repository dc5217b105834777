#include <gtest/gtest.h>

#include <tuple>

#include "common/Error.h"
#include "controls/grid/FilterCondition.h"
#include "controls/grid/GridFind.h"
#include "controls/grid/GridRows.h"
#include "tests/support/Regional.h"
#include "tests/support/ResultBuilder.h"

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

namespace {

RegionalSettings usRegion() {
    RegionalSettings rs;
    rs.decimalSeparator = ".";
    rs.thousandSeparator = ",";
    rs.shortDateFormat = "M/d/yyyy";
    rs.longTimeFormat = "h:mm:ss AP";
    rs.collation = "en_US";
    return rs;
}

// One column of each kind a condition reads differently.
enum TypedCol { Name, Amount, Day, At, Clock, Ok };

pg::Result typedRows() {
    return makeResult(
        {{"name", oid::Varchar, 54},
         {"amount", oid::Numeric},
         {"day", oid::Date},
         {"at", oid::Timestamp},
         {"clock", oid::Time},
         {"ok", oid::Bool}},
        {{"Șase", "1.5", "2024-01-10", "2024-01-10 08:30:00", "08:30:00", "t"},
         {"sapte", "1234.5", "2048-08-23", "2024-01-10 00:00:00", "17:05:09", "f"},
         {"Zece", "-2", "2023-12-31", "2024-01-09 23:59:59", "00:00:00", "t"},
         {"bere", "15", "2024-01-09", "2024-01-11 00:00:00", "12:00:00", std::nullopt},
         {"ȘASE", "0.25", std::nullopt, "2024-01-12 10:00:00", "23:59:59", "f"}});
}

}  // namespace

TEST(GridRowsConditionTest, ConditionsReadTheShownFormatOfTheirColumn) {
    const RegionalSettings ro = test::romanian(), us = usRegion();
    struct Case {
        const RegionalSettings* region;
        int column;
        std::string condition;
        std::vector<int> kept;
    } cases[] = {
        {&ro, Day, "< 10.01.2024", {2, 3}},
        {&ro, Day, "23.08.2048", {1}},  // contains, as the date is shown
        {&ro, Day, "< 2024-01-10", {2, 3}},
        {&ro, Day, "< 10/01/2024", {2, 3}},  // any of . / - between the numbers
        {&ro, Day, "between 09.01.2024 and 10.01.2024", {0, 3}},
        {&ro, Day, "BETWEEN 1.1.24 AND 9.1.24", {3}},
        {&ro, Amount, "= 1,5", {0}},
        {&ro, Amount, "> 1.000", {1}},
        {&ro, Amount, ">= 1.234,5", {1}},
        {&ro, Amount, "< -1", {2}},
        {&ro, Amount, "1,5", {0}},          // contains, as shown: 1,5 (not 1234,5)
        {&ro, At, "= 10.01.2024", {0, 1}},  // a date stands for its whole day
        {&ro, At, "> 10.01.2024", {3, 4}},
        {&ro, At, "<= 10.01.2024", {0, 1, 2}},
        {&ro, At, "< 10.01.2024 08:30", {1, 2}},
        {&ro, At, "between 09.01.2024 and 11.01.2024", {0, 1, 2, 3}},
        {&ro, Clock, "> 12:00", {1, 4}},
        {&ro, Clock, ">= 12:00:00", {1, 3, 4}},
        {&ro, Ok, "= True", {0, 2}},
        {&ro, Ok, "<> true", {1, 4}},
        {&ro, Name, "șase", {0, 4}},  // Unicode case folding
        {&ro, Name, "= șAsE", {0, 4}},
        {&ro, Name, "< t", {0, 1, 3, 4}},  // ș sorts between s and t
        {&ro, Name, "between b and sz", {1, 3}},
        {&us, Day, "< 1/10/2024", {2, 3}},
        {&us, Day, "8/23/2048", {1}},
        {&us, Amount, "> 1,000", {1}},
        {&us, Amount, "= 1.5", {0}},
        {&us, Clock, "> 12:00 PM", {1, 4}},
        {&us, Clock, "< 8:30 am", {2}},
    };
    for (const Case& c : cases) {
        GridRows rows;
        rows.setRegionalSettings(*c.region);
        rows.setResult(typedRows(), {0, 1, 2, 3, 4, 5});
        rows.setFilter(c.column, ColumnFilter{false, {}, false, c.condition});
        std::vector<int> kept;
        for (int p = 0; p < rows.rowCount(); ++p) kept.push_back(rows.rowAt(p));
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << c.condition;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(rows.passes(row), rows.positionOf(row) >= 0) << c.condition << " " << row;
    }
}

TEST(GridRowsConditionTest, AConditionThatDoesNotReadIsRefusedWithAMessage) {
    const RegionalSettings ro = test::romanian();
    struct Case {
        int column;
        std::string condition;
        std::string message;
    } cases[] = {
        {Amount, "= 1.5", "\"1.5\" is not a number written like 1.234,5"},
        {Amount, "> abc", "\"abc\" is not a number written like 1.234,5"},
        {Day, "< 10.13.2024", "\"10.13.2024\" is not a date in the form dd.MM.yyyy"},
        {Day, "= 31.02.2024", "\"31.02.2024\" is not a date in the form dd.MM.yyyy"},
        {Day, "<", "A value is missing after \"<\""},
        {Day, "between 01.01.2024", "Write a range as: between 01.01.2024 and 31.01.2024"},
        {Clock, "> 25:00", "\"25:00\" is not a time in the form HH:mm:ss"},
        {At, "= 10.01.2024 8",
         "\"10.01.2024 8\" is not a date in the form dd.MM.yyyy, with or without a time HH:mm:ss"},
        {Ok, "> True", "Check values are compared only with = and <>, for example = True"},
        {Ok, "= maybe", "\"maybe\" is not True or False"},
    };
    GridRows rows;
    rows.setRegionalSettings(ro);
    rows.setResult(typedRows(), {0, 1, 2, 3, 4, 5});
    rows.setFilter(Name, ColumnFilter{false, {}, false, "e"});
    const int kept = rows.rowCount();
    for (const Case& c : cases) {
        EXPECT_EQ(FilterCondition::problem(c.condition, rows.kindOf(c.column), ro), c.message);
        try {
            rows.setFilter(c.column, ColumnFilter{false, {}, false, c.condition});
            ADD_FAILURE() << c.condition << " was taken";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(rows.filters().size(), 1u);  // the filters stay as they were
        EXPECT_EQ(rows.rowCount(), kept);
    }
}

TEST(GridRowsConditionTest, NonBlanksKeepsEveryValueAndNoNull) {
    GridRows rows;
    rows.setResult(typedRows(), {0, 1, 2, 3, 4, 5});
    ColumnFilter f;
    f.nonBlanks = true;
    rows.setFilter(Day, f);
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_FALSE(rows.passes(4));
}

TEST(GridRowsCollationTest, TextsSortByTheRegionsCollationStablyAndNumbersDatesAsBefore) {
    const pg::Result r =
        makeResult({{"name", oid::Varchar, 54}, {"n", oid::Int4}}, {{"b", "10"},
                                                                    {"Z", "9"},
                                                                    {"ș", "100"},
                                                                    {"z", "-1"},
                                                                    {"sz", "9"},
                                                                    {"t", "1"},
                                                                    {"a", "2"},
                                                                    {"șa", "3"},
                                                                    {std::nullopt, "4"},
                                                                    {"b", "5"}});
    auto sorted = [&](const std::string& collation, int column, bool descending) {
        RegionalSettings rs;
        rs.collation = collation;
        GridRows rows;
        rows.setRegionalSettings(rs);
        rows.setResult(r, {0, 1});
        rows.setSortLevels({{column, descending}});
        std::vector<int> out;
        for (int p = 0; p < rows.rowCount(); ++p) out.push_back(rows.rowAt(p));
        return out;
    };
    // Romanian: ș is a letter after s; the common rules put "șa" before "sz". Equal values
    // keep the server's order (the two "b" rows) both ways.
    EXPECT_EQ(sorted("ro_RO", 0, false), (std::vector<int>{8, 6, 0, 9, 4, 2, 7, 5, 3, 1}));
    EXPECT_EQ(sorted("", 0, false), (std::vector<int>{8, 6, 0, 9, 2, 7, 4, 5, 3, 1}));
    EXPECT_EQ(sorted("ro_RO", 0, true), (std::vector<int>{1, 3, 5, 7, 2, 4, 0, 9, 6, 8}));
    EXPECT_EQ(sorted("ro_RO", 1, false), (std::vector<int>{3, 5, 6, 7, 8, 9, 1, 4, 0, 2}));

    // The filter list and the groups follow the same order.
    RegionalSettings rs;
    rs.collation = "ro_RO";
    GridRows rows;
    rows.setRegionalSettings(rs);
    rows.setResult(r, {0, 1});
    bool hasNull = false;
    EXPECT_EQ(rows.distinctValues(0, hasNull),
              (std::vector<std::string_view>{"a", "b", "sz", "ș", "șa", "t", "z", "Z"}));
    rows.setGroupLevels({{0, false}});
    EXPECT_EQ(rows.groupCount(), 9);
    EXPECT_EQ(rows.group(2).count, 2);  // b
}

TEST(GridRowsCollationTest, ARowOrderThatIsAlreadyTheCollationsGivesTheSameRanks) {
    // In collation order (the query's own), with repeats and a null: ranks follow the rows.
    // Out of order by one pair, the same values take the sort keys' way; both agree.
    const std::vector<test::Cell> inOrder = {"a", "a", std::nullopt, "b", "B", "ș", "ș", "t"};
    std::vector<test::Cell> shuffled = inOrder;
    std::swap(shuffled[3], shuffled[7]);
    auto ranksOf = [](const std::vector<test::Cell>& values, bool descending) {
        std::vector<std::vector<test::Cell>> rows;
        for (const test::Cell& v : values) rows.push_back({v});
        RegionalSettings rs;
        rs.collation = "ro_RO";
        GridRows g;
        g.setRegionalSettings(rs);
        g.setResult(makeResult({{"v", oid::Varchar, 54}}, rows), {0});
        g.setSortLevels({{0, descending}});
        std::vector<std::string> out;
        for (int p = 0; p < g.rowCount(); ++p)
            out.push_back(g.isNull(g.rowAt(p), 0) ? "-" : std::string(g.value(g.rowAt(p), 0)));
        g.setGroupLevels({{0, false}});
        out.push_back(std::to_string(g.groupCount()));
        return out;
    };
    for (bool descending : {false, true}) {
        EXPECT_EQ(ranksOf(inOrder, descending), ranksOf(shuffled, descending));
    }
    EXPECT_EQ(ranksOf(inOrder, false),
              (std::vector<std::string>{"-", "a", "a", "b", "B", "ș", "ș", "t", "6"}));
}

TEST(GridRowsCollationTest, AsciiTextsSortByTheTableOfWeightsAsIcuSortsThem) {
    for (const std::string locale : {"", "ro_RO", "en_US", "de_DE"}) {
        const Collation collation(locale);
        EXPECT_TRUE(collation.ordersAsciiByTable()) << locale;
        // Texts out of order, of every kind of ASCII character.
        std::vector<std::string> texts;
        uint32_t seed = 7;
        const std::string alphabet = "aAbBcCsSzZ019 -_.,;:/\\'\"()[]@#&%+*=<>?!~^$|`{}\t";
        for (int i = 0; i < 2000; ++i) {
            std::string t;
            seed = seed * 1664525u + 1013904223u;
            for (unsigned n = 1 + (seed >> 28); n-- > 0;) {
                seed = seed * 1664525u + 1013904223u;
                t += alphabet[(seed >> 16) % alphabet.size()];
            }
            texts.push_back(t);
        }
        std::vector<std::vector<test::Cell>> rows;
        for (const std::string& t : texts) rows.push_back({t});
        RegionalSettings rs;
        rs.collation = locale;
        GridRows g;
        g.setRegionalSettings(rs);
        g.setResult(makeResult({{"v", oid::Varchar, 54}}, rows), {0});
        g.setSortLevels({{0, false}});
        for (int p = 1; p < g.rowCount(); ++p) {
            const std::string_view a = g.value(g.rowAt(p - 1), 0), b = g.value(g.rowAt(p), 0);
            EXPECT_LE(collation.compare(a, b), 0)
                << locale << ": \"" << a << "\" before \"" << b << "\"";
        }
    }
}

TEST(GridFinderTest, ColumnsThatCannotHoldTheTextArePassedOverWithoutLosingMatches) {
    // Once the letters and pairs of letters of each column are known, the finder skips the
    // columns that cannot hold the text; what it finds is what a finder without them finds.
    const pg::Result r =
        makeResult({{"ascii", oid::Varchar, 54}, {"wide", oid::Text}, {"n", oid::Int4}},
                   {{"xAbY", "Kelvin \u212A", "12"},
                    {"plain", "ȘAB", "-3"},
                    {"MiXeD CaSe", std::nullopt, "0"},
                    {std::nullopt, "ok", "120"}});
    GridRows prepared, plain;
    prepared.setResult(r, {0, 1, 2});
    plain.setResult(r, {0, 1, 2});
    while (prepared.prepareSearch(2)) {
    }
    ASSERT_TRUE(prepared.bytesOf(0));
    ASSERT_FALSE(plain.bytesOf(0));
    auto found = [](const GridRows& rows, const char* text) {
        GridFinder f(rows, {0, 1, 2}, QString::fromUtf8(text), GridFinder::Mode::Contains);
        int count = 0;
        const std::vector<uint64_t> bits = f.matches(count);
        std::vector<int> out;
        for (int p = 0; p < rows.rowCount(); ++p)
            if (bits[p >> 6] >> (p & 63) & 1) out.push_back(p);
        return out;
    };
    const struct {
        const char* text;
        std::vector<int> rows;
    } cases[] = {{"ab", {0, 1}}, {"BY", {0}},   {"k", {0, 3}},  // the Kelvin sign folds to k
                 {"in", {0, 1}}, {"d ca", {2}}, {"zq", {}},    {"ș", {1}},
                 {"12", {0, 3}}, {"xy", {}},    {"e", {0, 2}}};
    for (const auto& c : cases) {
        EXPECT_EQ(found(prepared, c.text), c.rows) << c.text;
        EXPECT_EQ(found(plain, c.text), c.rows) << c.text;
    }
}

TEST_F(GridRowsTest, RowsCopiedIntoCompactColumnsSortFilterAndGroupAsTheResultDoes) {
    GridRows compact;
    compact.setColumns(pg::Columns::of(result), {0, 1, 2, 3, 4, -1});
    EXPECT_TRUE(compact.result().isNull());  // nothing of the result is kept
    auto same = [&](const char* what) {
        ASSERT_EQ(compact.rowCount(), rows.rowCount()) << what;
        ASSERT_EQ(compact.displayCount(), rows.displayCount()) << what;
        for (int p = 0; p < rows.rowCount(); ++p)
            EXPECT_EQ(compact.rowAt(p), rows.rowAt(p)) << what;
        for (int i = 0; i < rows.displayCount(); ++i) {
            EXPECT_EQ(compact.displayItem(i).group, rows.displayItem(i).group) << what;
            EXPECT_EQ(compact.displayItem(i).index, rows.displayItem(i).index) << what;
        }
        for (int row = 0; row < 5; ++row)
            for (int c = Serial; c <= Missing; ++c) {
                EXPECT_EQ(compact.isNull(row, c), rows.isNull(row, c)) << what;
                EXPECT_EQ(compact.value(row, c), rows.value(row, c)) << what;
            }
    };
    ColumnFilter condition;
    condition.condition = "> 9";
    ColumnFilter values;
    values.byValues = true;
    values.values = {"B"};
    values.blanks = true;
    for (const auto& [levels, groups, column, filter] :
         std::vector<std::tuple<std::vector<SortLevel>, std::vector<SortLevel>, int, ColumnFilter>>{
             {{{Articol, false}}, {}, -1, {}},
             {{{Qty, true}}, {}, Qty, condition},
             {{{Data, false}, {Obs, true}}, {}, Articol, values},
             {{{Serial, true}}, {{Articol, false}}, -1, {}},
             {{}, {{Data, true}, {Qty, false}}, Qty, condition}}) {
        for (GridRows* r : {&rows, &compact}) {
            r->clearFilters();
            r->setSortLevels(levels);
            r->setGroupLevels(groups);
            r->setAllExpanded(true);
            if (column >= 0) r->setFilter(column, filter);
        }
        same("case");
    }
    for (int c = Serial; c <= Obs; ++c) {
        bool a = false, b = false;
        EXPECT_EQ(compact.distinctValues(c, a), rows.distinctValues(c, b));
        EXPECT_EQ(a, b);
    }
}

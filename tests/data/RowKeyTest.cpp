#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/pg/Connection.h"
#include "data/pg/RowKey.h"
#include "tests/data/TestDb.h"

using namespace vantrel;
using namespace vantrel::pg;
using vantrel::test::PgServer;
using vantrel::test::tavSettings;

namespace {

// A fresh database on the TLS server, read through the tav role.
class RowKeyTest : public ::testing::Test {
  protected:
    PgServer& server = PgServer::tls();
    std::string db = server.createDatabase("rowkey");
    Connection con{tavSettings(server, db)};
    PrimaryKeys keys{con};

    void sql(const std::string& text) { server.exec(db, text); }
    Result query(const std::string& text) { return con.exec(text, {}); }

    static std::vector<std::string> names(const RowKey& key) {
        std::vector<std::string> out;
        for (const auto& [name, value] : key) out.push_back(name);
        return out;
    }
};

using Names = std::vector<std::string>;

TEST_F(RowKeyTest, APrimaryKeyFindsTheRowAgainWhateverElseChanged) {
    sql("CREATE TABLE t(a int, b text, c varchar(5), d date, PRIMARY KEY (c, a));"
        "INSERT INTO t VALUES (1, 'x', 'p', '2024-01-01'), (2, 'y', 'p', null),"
        "                     (1, 'z', 'q', '2024-02-01');"
        "GRANT SELECT ON t TO tav;");
    const Result before = query("select * from t order by a, c");  // (1 p) (1 q) (2 p)
    const RowKey key = keyOf(before, 1, keys);
    // The key's columns in the key's order, not the result's.
    EXPECT_EQ(key, (RowKey{{"c", "q"}, {"a", "1"}}));

    sql("UPDATE t SET b = 'changed', d = null WHERE c = 'q';"
        "INSERT INTO t VALUES (0, 'w', 'q', '2023-12-31');");
    const Result after = query("select * from t order by a, c");  // (0 q) (1 p) (1 q) (2 p)
    EXPECT_EQ(findRow(after, key), 2);

    sql("DELETE FROM t WHERE a = 1 AND c = 'q';");
    EXPECT_EQ(findRow(query("select * from t order by a, c"), key), 0);  // gone: the first row
}

TEST_F(RowKeyTest, WithoutAKnownKeyEveryColumnButLongTextLargeObjectsAndObjectsCounts) {
    sql(R"(CREATE TYPE pair AS (x int, y int);
           CREATE TABLE t(b bool, ch "char", nm name, i8 int8, i2 int2, i4 int4, f4 float4,
                          f8 float8, m money, bp char(3), vc varchar(10), d date, tm time,
                          ts timestamp, tz timestamptz, iv interval, ttz timetz, n numeric,
                          u uuid, vu varchar, tx text, by bytea, lo oid, js json, jb jsonb,
                          x xml, arr int[], p pair);
           INSERT INTO t (b, i4) VALUES (true, 7);
           GRANT SELECT ON t TO tav;)");
    const Names shortValues = {"b",  "ch", "nm", "i8", "i2", "i4", "f4",  "f8", "m", "bp",
                               "vc", "d",  "tm", "ts", "tz", "iv", "ttz", "n",  "u"};
    EXPECT_EQ(names(keyOf(query("select * from t"), 0, keys)), shortValues);

    const RowKey key = keyOf(query("select * from t"), 0, keys);
    EXPECT_EQ(key[0], (std::pair<std::string, std::optional<std::string>>{"b", "t"}));
    EXPECT_EQ(key[1].second, std::nullopt);  // NULL, not an empty text

    // The key is known but not whole in the result, or the result is not read from a table:
    // all its comparable columns.
    sql("CREATE TABLE k(id int PRIMARY KEY, code varchar(4), note text);"
        "INSERT INTO k VALUES (1, 'A', 'n'); GRANT SELECT ON k TO tav;");
    struct Case {
        const char* sql;
        Names expected;
    } cases[] = {
        {"select * from k", {"id"}},
        {"select code, id, note from k", {"id"}},
        {"select code, note from k", {"code"}},
        {"select 1 as one, 'x'::varchar(3) as v, 'long'::text as l", {"one", "v"}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(keyOf(query(c.sql), 0, keys)), c.expected) << c.sql;
}

TEST_F(RowKeyTest, FindRowTakesTheFirstExactMatchInTheOrderShown) {
    const Result r =
        query("select * from (values (1, 'x'), (2, ''), (3, null), (4, 'x'), (5, 'X')) v(n, s)");
    const auto reversed = [&](int p) { return r.rowCount() - 1 - p; };
    struct Case {
        RowKey key;
        bool reverse;
        int expected;  // position in the order the rows are taken in
    } cases[] = {
        {{{"s", "x"}}, false, 0},
        {{{"s", "x"}}, true, 1},  // row 3 comes before row 0
        {{{"s", "X"}}, false, 4},
        {{{"s", ""}}, false, 1},
        {{{"s", std::nullopt}}, false, 2},  // NULL matches NULL only
        {{{"s", std::nullopt}}, true, 2},
        {{{"n", "4"}, {"s", "x"}}, false, 3},
        {{{"n", "4"}, {"s", "X"}}, false, 0},     // no row: the first
        {{{"n", "4"}, {"gone", "x"}}, false, 0},  // a column the result lacks: the first
        {{{"n", " 4"}}, false, 0},                // texts compare exactly
    };
    for (const Case& c : cases) {
        const int found = c.reverse ? findRow(r, c.key, r.rowCount(), reversed) : findRow(r, c.key);
        EXPECT_EQ(found, c.expected) << c.key.front().first << " reverse=" << c.reverse;
    }
    EXPECT_EQ(findRow(r, {{"s", "x"}}, 0, reversed), 0);  // no rows shown
}

TEST_F(RowKeyTest, TheKeyIsAskedOncePerTableAndAgainWhenTheCatalogCouldNotBeRead) {
    sql("CREATE TABLE t(a int PRIMARY KEY, b int); INSERT INTO t VALUES (1, 10);"
        "GRANT SELECT ON t TO tav;");
    const Result r = query("select * from t");

    Connection catalog(tavSettings(server, db));
    catalog.setPort(1);  // nothing listens there
    PrimaryKeys fromCatalog(catalog);
    EXPECT_EQ(names(keyOf(r, 0, fromCatalog)), (Names{"a", "b"}));
    catalog.setPort(server.port());
    EXPECT_EQ(names(keyOf(r, 0, fromCatalog)), (Names{"a"}));

    sql("ALTER TABLE t DROP CONSTRAINT t_pkey; ALTER TABLE t ADD PRIMARY KEY (b);");
    EXPECT_EQ(names(keyOf(r, 0, fromCatalog)), (Names{"a"}));  // as first asked
    EXPECT_EQ(names(keyOf(query("select * from t"), 0, keys)), (Names{"b"}));
}

}  // namespace

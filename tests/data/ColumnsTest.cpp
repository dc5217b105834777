// The compact columns against the texts libpq gives: every column type of the register and
// more, NULLs, a dictionary that outgrows its numbers, rows streamed one at a time and a stream
// stopped part way.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/pg/Columns.h"
#include "data/pg/Connection.h"
#include "data/pg/Statement.h"
#include "tests/data/TestDb.h"
#include "tests/support/ResultBuilder.h"

using namespace vantrel;
using namespace vantrel::pg;
using vantrel::test::Cell;
using vantrel::test::makeResult;
using vantrel::test::PgServer;
using vantrel::test::tavSettings;

namespace {

// Every value and NULL of the columns equal to the result's, each text ending with a zero byte.
void expectSame(const Columns& columns, const Result& result) {
    ASSERT_EQ(columns.rowCount(), result.rowCount());
    ASSERT_EQ(columns.columnCount(), result.columnCount());
    for (int c = 0; c < result.columnCount(); ++c) {
        EXPECT_EQ(columns.columnName(c), result.columnName(c));
        EXPECT_EQ(columns.columnType(c), result.columnType(c));
        EXPECT_EQ(columns.columnModifier(c), result.columnModifier(c));
        for (int r = 0; r < result.rowCount(); ++r) {
            ASSERT_EQ(columns.isNull(r, c), result.isNull(r, c))
                << result.columnName(c) << " row " << r;
            if (result.isNull(r, c)) continue;
            const std::string_view v = columns.value(r, c);
            ASSERT_EQ(v, result.value(r, c)) << result.columnName(c) << " row " << r;
            EXPECT_EQ(v.data()[v.size()], '\0');
        }
    }
}

// The register's table, with a column of every other type the program reads beside it.
const char* kTable = R"(
CREATE TABLE serial_no (
    serial_no varchar(50) not null primary key, articol varchar(50), data_doc_i date,
    tip_doc_i varchar(20), nr_doc_i varchar(30), scv_i varchar(100), obs varchar(250),
    data_doc_e date, tip_doc_e varchar(20), nr_doc_e varchar(30), scv_e varchar(100),
    nr_luni_garantie integer, data_incep_gar_furn date, data_incep_gar_client date,
    data_expirare date, lot varchar(30),
    small int2, big int8, price numeric(12,2), ok bool, moment timestamp, clock time,
    t text, c char(3));
GRANT SELECT ON serial_no TO tav;
INSERT INTO serial_no VALUES
 ('SN1', 'ART-1', '2024-01-31', 'NIR', 'NIR1', 'Furnizor 1', 'retur', '2025-02-28', 'FACT',
  'F1', 'abc', 12, '2024-02-01', '2024-02-02', '2026-02-02', 'L1',
  -32768, -9223372036854775808, 1234567.25, true, '2024-01-31 08:30:00', '08:30:15', 'Ștefan',
  'ab'),
 ('SN2', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
 ('SN3', '', '0044-03-15 BC', '', '', '', '', 'infinity', '', '', '', 0, '-infinity',
  '1899-12-31', '12345-06-07', '', 32767, 9223372036854775807, -0.5, false,
  '1999-12-31 23:59:59.5', '00:00:00', E'two\nlines', ''),
 ('SN4', 'ART-1', '2024-01-31', 'NIR', 'NIR1', 'Furnizor 1', 'say "hi"', '2000-01-01',
  'FACT', 'F2', 'x', -24, '2000-02-29', '1970-01-01', '9999-12-31', 'L1',
  0, 0, 0, true, 'infinity', '23:59:59.999999', '日本', 'xyz');
)";

class ColumnsTest : public ::testing::Test {
  protected:
    PgServer& server = PgServer::tls();
    std::string db = server.createDatabase("columns");
    Connection con{tavSettings(server, db)};
};

TEST_F(ColumnsTest, EveryTypeOfTheRegisterReadsAsLibpqGivesIt) {
    server.exec(db, kTable);
    const std::string sql = "select * from serial_no order by serial_no ;";
    const Result whole = con.exec(sql, {});
    ASSERT_EQ(whole.rowCount(), 4);

    // From the whole result, and streamed a row at a time.
    Columns fromWhole;
    fromWhole.append(whole.raw());
    fromWhole.finish();
    expectSame(fromWhole, whole);
    expectSame(*Columns::over(whole), whole);  // read in place

    Columns streamed;
    int handed = 0;
    CallOptions options;
    options.rows = [&](const PGresult* row) {
        EXPECT_EQ(PQntuples(row), 1);
        ++handed;
        streamed.append(row);
    };
    const Result shape = con.exec(sql, {}, options);
    EXPECT_EQ(handed, 4);
    EXPECT_EQ(shape.rowCount(), 0);
    EXPECT_EQ(shape.columnCount(), whole.columnCount());
    streamed.finish();
    expectSame(streamed, whole);

    // Kept by type: numbers and dates as values, texts by a dictionary, the rest as texts.
    auto storage = [&](const char* name) { return streamed.storage(streamed.columnIndex(name)); };
    EXPECT_EQ(storage("nr_luni_garantie"), Columns::Storage::Integer);
    EXPECT_EQ(storage("small"), Columns::Storage::Integer);
    EXPECT_EQ(storage("big"), Columns::Storage::Integer);
    EXPECT_EQ(storage("data_doc_i"), Columns::Storage::Date);
    EXPECT_EQ(storage("data_expirare"), Columns::Storage::Date);
    EXPECT_EQ(storage("articol"), Columns::Storage::Dictionary);
    EXPECT_EQ(storage("c"), Columns::Storage::Dictionary);
    EXPECT_EQ(storage("price"), Columns::Storage::Arena);
    EXPECT_EQ(storage("moment"), Columns::Storage::Arena);
    const int big = streamed.columnIndex("big"), day = streamed.columnIndex("data_doc_i");
    EXPECT_EQ(streamed.integer(0, big), INT64_MIN);
    EXPECT_EQ(streamed.integer(2, big), INT64_MAX);
    EXPECT_EQ(streamed.day(0, day), 8796);     // 2024-01-31
    EXPECT_LT(streamed.day(2, day), -700000);  // 44 BC
    const int inc = streamed.columnIndex("data_incep_gar_furn");
    EXPECT_EQ(streamed.day(2, inc), INT32_MIN);  // -infinity
    EXPECT_EQ(streamed.day(3, inc), 59);         // 2000-02-29
    EXPECT_EQ(streamed.findColumn("SERIAL_NO"), 0);
    EXPECT_EQ(streamed.findColumn("none"), -1);

    // The statement, handed over row by row, runs as written.
    Statement s(con, "dsSerialNo", sql);
    Columns viaStatement;
    s.stream([&](const PGresult* row) { viaStatement.append(row); });
    EXPECT_FALSE(s.isOpen());
    expectSame(viaStatement, whole);
}

TEST_F(ColumnsTest, AStreamStoppedPartWayKeepsWhatArrivedAndTheConnectionGoesOn) {
    server.exec(db,
                "CREATE TABLE serial_no (serial_no varchar(50) primary key, n int4);"
                "GRANT SELECT ON serial_no TO tav;"
                "INSERT INTO serial_no SELECT 'SN' || lpad(i::text, 6, '0'), i "
                "FROM generate_series(1, 50000) i;");
    struct Enough : std::runtime_error {
        Enough() : std::runtime_error("enough") {}
    };
    Columns part;
    CallOptions options;
    options.readOnly = true;
    options.rows = [&](const PGresult* row) {
        part.append(row);
        if (part.rowCount() == 1000) throw Enough();
    };
    EXPECT_THROW(con.exec("select * from serial_no order by serial_no ;", {}, options), Enough);
    part.finish();
    ASSERT_EQ(part.rowCount(), 1000);
    EXPECT_EQ(part.value(999, 0), "SN001000");
    EXPECT_EQ(part.integer(999, 1), 1000);
    // The next statement runs on the connection (opened again).
    EXPECT_EQ(std::string(con.exec("select count(*) from serial_no", {}).value(0, 0)), "50000");

    // A failure part way (a division by zero at the 30 000th row, the rows read in the order
    // they were written, each sent as it is read): the rows before it stay.
    Columns failed;
    options.rows = [&](const PGresult* row) { failed.append(row); };
    EXPECT_THROW(con.exec("select serial_no, 1 / (n - 30000) as d from serial_no", {}, options),
                 Error);
    EXPECT_GT(failed.rowCount(), 0);
    EXPECT_LT(failed.rowCount(), 30000);
    for (int r = 0; r < failed.rowCount(); r += 997)
        EXPECT_EQ(failed.value(r, 0), "SN" + std::string(6 - std::to_string(r + 1).size(), '0') +
                                          std::to_string(r + 1));
    EXPECT_EQ(std::string(con.exec("select 1", {}).value(0, 0)), "1");
}

TEST(ColumnsStorageTest, ManyDistinctValuesTurnADictionaryOrNumbersIntoTexts) {
    // 80 000 rows: a text of a value a row, one of three values, numbers of a value a row,
    // numbers of few values, dates, empty texts, and texts of a value a row after runs of
    // equal ones; every tenth row NULL.
    std::vector<std::vector<Cell>> rows;
    for (int i = 0; i < 80000; ++i) {
        const bool null = i % 10 == 9;
        auto cell = [&](std::string v) -> Cell {
            if (null) return std::nullopt;
            return v;
        };
        rows.push_back({cell("SN" + std::to_string(i)), cell("T" + std::to_string(i % 3)),
                        cell(std::to_string(i * 7 - 100000)), cell(std::to_string(i % 4)),
                        cell("2024-01-0" + std::to_string(1 + i % 9)), cell(""),
                        cell(i < 30 ? "run " + std::to_string(i / 7) : "N" + std::to_string(i))});
    }
    const Result result = makeResult({{"serial_no", oid::Varchar, 54},
                                      {"tip", oid::Varchar, 24},
                                      {"n", oid::Int4},
                                      {"luni", oid::Int4},
                                      {"data", oid::Date},
                                      {"empty", oid::Text},
                                      {"runs", oid::Varchar, 34}},
                                     rows);
    Columns columns;
    columns.append(result.raw());
    columns.finish();
    expectSame(columns, result);
    EXPECT_EQ(columns.storage(0), Columns::Storage::Arena);
    EXPECT_EQ(columns.storage(1), Columns::Storage::Dictionary);
    EXPECT_EQ(columns.storage(2), Columns::Storage::Arena);
    EXPECT_EQ(columns.storage(3), Columns::Storage::Integer);
    EXPECT_EQ(columns.storage(4), Columns::Storage::Date);
    EXPECT_EQ(columns.storage(5), Columns::Storage::Dictionary);
    EXPECT_EQ(columns.storage(6), Columns::Storage::Arena);  // runs of a value at the start
    // Compact: the texts, eight bytes a row for each column of texts, two for a dictionary, four
    // for numbers and dates, a bit for NULL, and arena blocks of a mebibyte.
    EXPECT_LT(columns.memoryBytes(), 80000u * 48u + (3u << 20)) << columns.memoryBytes();

    // Texts the server would not write for a number or a date are kept as texts.
    const Result odd = makeResult({{"n", oid::Int4}, {"d", oid::Date}},
                                  {{"1", "2024-01-01"}, {"007", "01/02/2024"}, {"-0", "x"}});
    Columns kept;
    kept.append(odd.raw());
    expectSame(kept, odd);
    EXPECT_EQ(kept.storage(0), Columns::Storage::Arena);
    EXPECT_EQ(kept.storage(1), Columns::Storage::Arena);
}

}  // namespace

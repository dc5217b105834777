/*
 * Exercises the serial-number browser window against the TLS test server: each test makes a fresh
 * company database with three rows, opens the window on a TdmCon whose tav connection requires
 * SSL, and drives it by pressing Cauta. The fixture's helpers read the grid back in display order,
 * so sorting and filtering show in the results. Tests cover layout, column setup, reloads that
 * find the current row again, failed loads, and streamed loading that StopWhenStalled interrupts
 * through the pg waiter hook. The ErrorRecorder member collects every error box for the whole
 * test, so its counts add up across presses.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "common/ui/ErrorBox.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridFooter.h"
#include "controls/grid/GridHeader.h"
#include "controls/grid/GridNavigator.h"
#include "controls/grid/GridTableView.h"
#include "data/u_dmCon.h"
#include "serial/u_fSerialNo.h"
#include "tests/data/TestDb.h"
#include "tests/support/PgServer.h"

using namespace vantrel;
using vantrel::test::PgServer;

namespace {

// Creates the QApplication once per process and never deletes it; argc and argv are static because
// QApplication keeps references to them for its whole life.
QApplication& app() {
    static int argc = 1;
    static char name[] = "vantrel";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// A company database with the register and the browser on it.
class BrowserTest : public ::testing::Test {
  protected:
    // app() must run before any widget exists. A database per test keeps rows from leaking between
    // tests. S2 has no data_doc_i and S3 no nr_luni_garantie, which later tests read as empty
    // cells.
    void SetUp() override {
        app();
        db = server().createDatabase("browser");
        server().execFile(db, VANTREL_SOURCE_DIR "/data/sql/company.sql");
        sql("insert into serial_no (serial_no, articol, data_doc_i, nr_luni_garantie, obs) values "
            "('S1', 'A', '2024-03-05', 12, 'unu'), ('S2', 'B', null, 24, 'doi'), "
            "('S3', 'A', '2024-01-31', null, 'trei');");
        // The window takes *dm by reference, so dm is built first; window is declared after dm and
        // is therefore destroyed before it.
        dm = std::make_unique<TdmCon>();
        dm->conTav.setSettings(test::tavSettings(server(), db, pg::SslMode::Require));
        window = std::make_unique<TfSerialNo>(*dm);
        view = window->cxGrid1DBTableView1();
    }

    static PgServer& server() { return PgServer::tls(); }
    void sql(const std::string& text) { server().exec(db, text); }
    void cauta() { window->ButtonCauta()->click(); }
    // The navigator's text, "current of total", e.g. "2 of 3" with the second of three rows
    // current.
    QString info() const { return window->cxGrid1()->navigator()->infoText(); }
    // A negative current record means no row is current, shown as "(none)".
    std::string current(int column) const {
        return view->currentRecord() < 0
                   ? "(none)"
                   : view->cellText(view->currentRecord(), column).toStdString();
    }
    // Walks display positions and maps each through rowAt to its record, so the list follows the
    // grid's sort and filter rather than load order.
    std::vector<std::string> serials() const {
        std::vector<std::string> out;
        for (int p = 0; p < view->rows().rowCount(); ++p)
            out.push_back(
                view->cellText(view->rows().rowAt(p), window->cxGrid1DBTableView1serial_no)
                    .toStdString());
        return out;
    }

    std::string db;
    std::unique_ptr<TdmCon> dm;
    std::unique_ptr<TfSerialNo> window;
    // Points into the window, which owns the view.
    grid::GridTableView* view = nullptr;
    ui::ErrorRecorder errors;
};

}  // namespace

TEST_F(BrowserTest, WindowLayout) {
    EXPECT_EQ(window->windowTitle(), "fSerialNo");
    EXPECT_EQ(window->size(), QSize(1028, 627));
    EXPECT_EQ(window->font().pixelSize(), 12);
    EXPECT_EQ(window->Label1()->text(), "SerialNo");
    EXPECT_EQ(window->Label1()->pos(), QPoint(104, 0));
    EXPECT_EQ(window->Label1()->font().pixelSize(), 20);
    EXPECT_TRUE(window->Label1()->font().bold());
    EXPECT_EQ(window->Label1()->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0xC0));
    EXPECT_EQ(window->ButtonCauta()->geometry(), QRect(8, 25, 75, 25));
    EXPECT_EQ(window->ButtonCauta()->text(), "Cauta");
    EXPECT_EQ(window->cxGrid1()->geometry(), QRect(0, 56, 1020, 563));
    window->show();
    // Both before and after, the grid keeps an 8 px margin right and bottom: 1028 - 1020 and 627 -
    // 56 - 563 are 8, as are 1200 - 1192 and 700 - 56 - 636.
    window->resize(1200, 700);  // the grid follows all four sides
    EXPECT_EQ(window->cxGrid1()->geometry(), QRect(0, 56, 1192, 636));
    window->resize(900, 500);
    EXPECT_EQ(window->cxGrid1()->geometry(), QRect(0, 56, 892, 436));
}

TEST_F(BrowserTest, ColumnsStylesAndWidths) {
    ASSERT_EQ(view->columnCount(), 16);
    const char* names[] = {"serial_no",
                           "articol",
                           "data_doc_i",
                           "tip_doc_i",
                           "nr_doc_i",
                           "scv_i",
                           "obs",
                           "data_doc_e",
                           "tip_doc_e",
                           "nr_doc_e",
                           "scv_e",
                           "nr_luni_garantie",
                           "data_incep_gar_furn",
                           "data_incep_gar_client",
                           "data_expirare",
                           "lot"};
    // Maps visible order to column indexes, so the checks follow what the user sees.
    std::vector<int> shown = view->visibleColumns();
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(view->column(shown[c]).fieldName, names[c]);
        EXPECT_EQ(view->column(shown[c]).name, std::string("cxGrid1DBTableView1") + names[c]);
    }
    EXPECT_EQ(view->styles().header.background, Rgb::fromHex(0x316AC5));
    EXPECT_EQ(view->styles().contentOdd.background, Rgb::fromHex(0xEAF3FB));
    EXPECT_EQ(view->styles().groupByBox.background, Rgb::fromHex(0xFED547));
    EXPECT_EQ(view->contentFont().pixelSize(), 11);
    EXPECT_TRUE(view->headerFont().bold());

    EXPECT_EQ(view->columnWidth(window->cxGrid1DBTableView1data_doc_i),
              64);  // before the first load
    cauta();
    // Width of a '0' in the content font; a column sized by character count gets count times this
    // plus 4, e.g. data_doc_i takes 10 characters.
    const int zero = QFontMetrics(view->contentFont()).horizontalAdvance(QLatin1Char('0'));
    struct Case {
        int column;
        int width;
    } cases[] = {{window->cxGrid1DBTableView1serial_no, 192},
                 {window->cxGrid1DBTableView1articol, 276},
                 {window->cxGrid1DBTableView1obs, 200},
                 {window->cxGrid1DBTableView1data_doc_i, 10 * zero + 4},
                 {window->cxGrid1DBTableView1tip_doc_i, 20 * zero + 4},
                 {window->cxGrid1DBTableView1scv_e, 100 * zero + 4},
                 {window->cxGrid1DBTableView1nr_luni_garantie, 11 * zero + 4}};
    for (const Case& c : cases) EXPECT_EQ(view->columnWidth(c.column), c.width) << c.column;
}

TEST_F(BrowserTest, NothingLoadsUntilCautaAndAReloadShowsNewRowsKeepingTheCurrentOne) {
    window->show();
    EXPECT_FALSE(window->dsSerialNo().isOpen());
    EXPECT_EQ(view->rows().rowCount(), 0);
    EXPECT_EQ(info(), "0 of 0");

    cauta();
    EXPECT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();
    EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(info(), "1 of 3");
    EXPECT_EQ(view->cellText(1, window->cxGrid1DBTableView1data_doc_i), "");
    // Position 1 is S2, the second row, hence "2 of 3".
    view->setCurrentPosition(1);
    EXPECT_EQ(info(), "2 of 3");

    // Rows added and the current row changed on the server: found again by its key.
    sql("insert into serial_no (serial_no, articol) values ('S0', 'C'), ('S4', 'D');"
        "update serial_no set articol = 'Z' where serial_no = 'S2';");
    cauta();
    EXPECT_EQ(serials(), (std::vector<std::string>{"S0", "S1", "S2", "S3", "S4"}));
    EXPECT_EQ(current(window->cxGrid1DBTableView1serial_no), "S2");
    EXPECT_EQ(current(window->cxGrid1DBTableView1articol), "Z");
    // S0 sorts in front, so S2 moves to the third of five positions.
    EXPECT_EQ(info(), "3 of 5");

    // The current row gone: the first row.
    sql("delete from serial_no where serial_no = 'S2';");
    cauta();
    EXPECT_EQ(info(), "1 of 4");
    EXPECT_EQ(current(window->cxGrid1DBTableView1serial_no), "S0");
    EXPECT_TRUE(errors.texts().isEmpty());
    EXPECT_FALSE(QGuiApplication::overrideCursor());  // the wait cursor is gone again
}

// Without a primary key the reload matches the old current row on its column values, leaving out
// the added text column.
TEST_F(BrowserTest, WithoutAKeyTheRowIsFoundByAllColumnsButLongText) {
    sql("alter table serial_no drop constraint serial_no_pkey; alter table serial_no add note "
        "text;");
    cauta();
    view->setCurrentPosition(2);  // S3

    sql("update serial_no set note = 'changed' where serial_no = 'S3';");
    cauta();
    EXPECT_EQ(current(window->cxGrid1DBTableView1serial_no), "S3");  // long text is not compared

    sql("update serial_no set obs = 'changed' where serial_no = 'S3';");
    cauta();
    // The match on S3 fails, so the current row falls back to the first row, S1.
    EXPECT_EQ(current(window->cxGrid1DBTableView1serial_no), "S1");  // no longer equal
}

TEST_F(BrowserTest, SortingFilteringAndGroupingLeaveTheRegisterAndAReloadKeepsThem) {
    cauta();
    view->sortByColumnClick(window->cxGrid1DBTableView1articol, false);
    // A second click on the same column turns the order descending: B (S2) first, then the A rows.
    view->sortByColumnClick(window->cxGrid1DBTableView1articol, false);  // descending
    EXPECT_EQ(serials(), (std::vector<std::string>{"S2", "S1", "S3"}));
    grid::ColumnFilter f;
    f.condition = "<> S1";
    view->setColumnFilter(window->cxGrid1DBTableView1serial_no, f);
    EXPECT_EQ(serials(), (std::vector<std::string>{"S2", "S3"}));
    // The loaded columns keep all three rows in load order, S1 first, whatever the grid hides.
    const pg::Columns& loaded = *window->dsouSerialNo().columns();
    EXPECT_EQ(loaded.rowCount(), 3);
    EXPECT_EQ(loaded.value(0, 0), "S1");
    // The rows are held once, in the grid's columns; the statement keeps no result.
    EXPECT_FALSE(window->dsSerialNo().isOpen());
    EXPECT_EQ(window->dsSerialNo().result().rowCount(), 0);
    // setCurrentRecord takes a record index, unlike setCurrentPosition; record 2 is S3.
    view->setCurrentRecord(2);  // S3

    sql("insert into serial_no (serial_no, articol) values ('S9', 'B');");
    cauta();
    // S9 shares articol B with S2, so it sits between S2 and S3; S1 stays filtered out and S3,
    // still current, is third of three.
    EXPECT_EQ(serials(), (std::vector<std::string>{"S2", "S9", "S3"}));
    EXPECT_EQ(current(window->cxGrid1DBTableView1serial_no), "S3");
    EXPECT_EQ(info(), "3 of 3");
}

// Only one error box may appear, and the wait cursor must be gone even though the load failed.
TEST_F(BrowserTest, FailedFirstLoadLeavesTheGridEmpty) {
    sql("drop table serial_no;");
    cauta();
    ASSERT_EQ(errors.texts().size(), 1);
    EXPECT_TRUE(errors.texts()[0].contains("relation \"serial_no\" does not exist"))
        << errors.texts()[0].toStdString();
    EXPECT_EQ(view->rows().rowCount(), 0);
    EXPECT_EQ(info(), "0 of 0");
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST_F(BrowserTest, ReloadThatCannotConnectKeepsTheRows) {
    cauta();
    view->setCurrentPosition(1);
    pg::ConnectionSettings gone = dm->conTav.settings();
    // Nothing listens on port 1, so the reload fails while connecting and leaves the rows and
    // current position untouched.
    gone.port = 1;
    dm->conTav.setSettings(gone);
    cauta();
    ASSERT_EQ(errors.texts().size(), 1);
    EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(info(), "2 of 3");

    // The next press with the server back loads again.
    dm->conTav.setSettings(test::tavSettings(server(), db, pg::SslMode::Require));
    cauta();
    // Still one: the recorder counts the earlier error and the successful reload adds none.
    EXPECT_EQ(errors.texts().size(), 1);
    EXPECT_EQ(serials().size(), 3u);
    EXPECT_EQ(info(), "2 of 3");
}

TEST_F(BrowserTest, ReloadFailingAfterConnectingEmptiesTheGridUntilTheNextSuccess) {
    cauta();
    // Here the connection succeeds and the query fails, which empties the grid, unlike a failure
    // to connect.
    sql("alter table serial_no rename to serial_no_old;");
    cauta();
    ASSERT_EQ(errors.texts().size(), 1);
    EXPECT_TRUE(errors.texts()[0].contains("serial_no")) << errors.texts()[0].toStdString();
    EXPECT_EQ(view->rows().rowCount(), 0);
    EXPECT_FALSE(window->dsSerialNo().isOpen());
    EXPECT_EQ(info(), "0 of 0");

    sql("alter table serial_no_old rename to serial_no;");
    cauta();
    EXPECT_EQ(errors.texts().size(), 1);
    EXPECT_EQ(serials(), (std::vector<std::string>{"S1", "S2", "S3"}));
}

// Waits with poll(); when the server stays silent for half a second while the grid is still
// loading rows, it stops the call as Esc does. Counts the rows the grid shows at each wait.
class StopWhenStalled : public pg::Waiter {
  public:
    // Installs itself as the process-wide waiter and removes itself on destruction, so it must not
    // outlive the test that creates it.
    explicit StopWhenStalled(grid::GridTableView* view) : view_(view) { pg::setWaiter(this); }
    ~StopWhenStalled() override { pg::setWaiter(nullptr); }
    // Runs the window's events while it waits, as the program's own wait does (its timers
    // fire), in slices of 50 ms.
    Wake wait(int socket, bool read, bool write, std::chrono::milliseconds timeout) override {
        using namespace std::chrono;
        // Read once on entry, so a wait that started during loading counts as one even if the
        // state changes while it waits.
        const bool loading = view_->loadState() == grid::LoadState::Loading;
        if (loading) shownWhileLoading.push_back(view_->rows().rowCount());
        const auto stall = milliseconds(500);
        // A negative timeout or one above 500 ms is cut to 500 ms; only such waits can end in a
        // stop.
        const bool capped = timeout.count() < 0 || timeout > stall;
        const auto until = steady_clock::now() + (capped ? stall : timeout);
        for (;;) {
            // User input is left out so the test's own presses stay in order while the window's
            // timers still run.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            const auto left = duration_cast<milliseconds>(until - steady_clock::now());
            if (left.count() <= 0) break;
            const Wake wake = poll_.wait(socket, read, write, std::min(left, milliseconds(50)));
            if (wake != Wake::Timeout) return wake;
        }
        // A shorter timeout asked for by the caller ran out as asked.
        if (!capped) return Wake::Timeout;
        // Half a second of silence during loading: rows on screen are noted and the call is
        // stopped.
        if (loading) {
            shownAtStop = view_->rows().rowCount();
            ++stops;
            return Wake::Stop;
        }
        return Wake::Ready;  // libpq is asked again
    }
    std::vector<int> shownWhileLoading;
    int shownAtStop = -1;
    int stops = 0;

  private:
    grid::GridTableView* view_;
    pg::PollWaiter poll_;
};

// The gate function sleeps at S010000, and with sorting off the rows come by index in key order,
// so the rows before it reach the grid first.
TEST_F(BrowserTest, RowsShowAsTheyArriveAndAStoppedLoadKeepsThemMarkedIncomplete) {
    // 20 000 rows read through a gate that holds the server at the 10 000th for a minute,
    // after the rows before it have gone out.
    sql("delete from serial_no;"
        "insert into serial_no (serial_no, articol, data_doc_i, nr_luni_garantie) "
        "  select 'S' || lpad(i::text, 6, '0'), 'A' || (i % 7), date '2024-01-01' + i % 900, "
        "         nullif(i % 5, 0) from generate_series(1, 20000) i;"
        "alter table serial_no rename to serial_no_rows;"
        "create function gate(s text) returns boolean language plpgsql as $$ begin "
        "  if s = 'S010000' then perform pg_sleep(60); end if; return true; end $$;"
        "create view serial_no as select * from serial_no_rows where gate(serial_no);"
        "grant select on serial_no to tav;"
        // The rows in the key's order come from its index, one by one, as a long register's do.
        "alter database " +
        db + " set enable_sort = off;");
    window->show();
    StopWhenStalled waiter(view);
    const auto start = std::chrono::steady_clock::now();
    cauta();
    // Well under the gate's 60 s, which shows the stop ended the load rather than the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();
    EXPECT_EQ(waiter.stops, 1);

    // Rows were on screen before the load ended; what came stays, in order, marked.
    ASSERT_FALSE(waiter.shownWhileLoading.empty());
    EXPECT_GE(waiter.shownWhileLoading.back(), 100);
    EXPECT_EQ(view->loadState(), grid::LoadState::Stopped);
    const std::vector<std::string> kept = serials();
    // While the server paused, the rows that had come were on screen: all that are kept but
    // those the server still held in its send buffer (8 kB, some 300 rows here).
    EXPECT_GE(waiter.shownAtStop + 500, static_cast<int>(kept.size()));
    // The rows before S010000 still in flight when the server paused are lost, so fewer than 10
    // 000 are kept.
    EXPECT_GE(kept.size(), 9000u);
    EXPECT_LT(kept.size(), 10000u);
    EXPECT_EQ(kept.front(), "S000001");
    // The last kept key equals the count, zero-padded, e.g. 9 700 rows end at "S009700", so no row
    // is missing or out of order.
    EXPECT_EQ(kept.back(), "S" + std::string(6 - std::to_string(kept.size()).size(), '0') +
                               std::to_string(kept.size()));
    EXPECT_EQ(current(window->cxGrid1DBTableView1serial_no), "S000001");
    const QString footer = view->footer()->rowCountText();
    EXPECT_TRUE(footer.endsWith(" rows (incomplete)")) << footer.toStdString();

    // Sorted, a load shows its rows once the last is in; the mark goes with a whole load.
    sql("create or replace function gate(s text) returns boolean language sql as 'select true';");
    view->sortByColumnClick(window->cxGrid1DBTableView1serial_no, false);
    view->sortByColumnClick(window->cxGrid1DBTableView1serial_no, false);  // descending
    waiter.shownWhileLoading.clear();
    cauta();
    EXPECT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();
    // Still one: the sorted load is not stopped, and every wait during it saw no rows shown.
    EXPECT_EQ(waiter.stops, 1);
    for (int shown : waiter.shownWhileLoading) EXPECT_EQ(shown, 0);
    EXPECT_EQ(view->loadState(), grid::LoadState::Complete);
    EXPECT_EQ(view->rows().rowCount(), 20000);
    EXPECT_EQ(serials().front(), "S020000");
    EXPECT_FALSE(view->footer()->rowCountText().contains("incomplete"));
}

// Dropping lot leaves its column unbound (field -1), empty and at the default 64 px, while the new
// extra column gets no grid column.
TEST_F(BrowserTest, AMissingGridColumnStaysEmptyAndExtraColumnsAreNotShown) {
    sql("alter table serial_no drop column lot; alter table serial_no add extra text default 'x';");
    cauta();
    EXPECT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();
    EXPECT_EQ(view->rows().rowCount(), 3);
    const int lot = window->cxGrid1DBTableView1lot;
    EXPECT_EQ(view->column(lot).field, -1);
    EXPECT_EQ(view->cellText(0, lot), "");
    EXPECT_EQ(view->columnWidth(lot), 64);
    EXPECT_EQ(view->columnCount(), 16);
    for (int c = 0; c < view->columnCount(); ++c) EXPECT_NE(view->column(c).fieldName, "extra");
}

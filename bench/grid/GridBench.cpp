// Fills serial_no on a throwaway server with N rows (default 1 000 000; first argument) and
// prints, in one run, the median of R runs (default 3; second argument) of: the bare libpq
// fetch of the browser's query (the floor), the time from "Cauta" to the first rows painted, the
// memory the grid holds beyond the fetched result, and the times of sorting, filtering to one
// value and grouping by a column, each with the figure it must meet.
//   cmake --build <build dir> --target run_grid_bench
#include <libpq-fe.h>
#include <malloc.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/ErrorBox.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridFilterPopup.h"
#include "controls/grid/GridTableView.h"
#include "data/u_dmCon.h"
#include "serial/u_fSerialNo.h"
#include "tests/data/TestDb.h"
#include "tests/support/PgServer.h"

using namespace vantrel;

namespace {

// One timing: wall-clock seconds and the CPU seconds this process used meanwhile. On a shared
// machine the wall figure carries other programs' load; the CPU figure does not.
struct Timing {
    double wall = 0, cpu = 0;
};

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

Timing measure(const std::function<void()>& f) {
    const double cpu = cpuNow();
    const auto start = std::chrono::steady_clock::now();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            cpuNow() - cpu};
}

// The median of several runs, wall and CPU taken separately; prepare runs untimed before each.
Timing median(int runs, const std::function<void()>& f, const std::function<void()>& prepare = {}) {
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare();
        Timing t = measure(f);
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

// Bytes allocated on the heap right now (small blocks and mapped ones).
long long heapBytes() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks) + static_cast<long long>(m.hblkhd);
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ui::ErrorRecorder errors;
    const std::string loadBefore = loadAverage();

    auto& server = test::PgServer::tls();
    const std::string db = server.createDatabase("gridbench");
    server.execFile(db, std::string(VANTREL_SOURCE_DIR) + "/data/sql/company.sql");
    server.exec(
        db,
        "INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, "
        "obs, data_doc_e, tip_doc_e, nr_doc_e, nr_luni_garantie, data_incep_gar_client, "
        "data_expirare, lot) "
        "SELECT 'SN' || lpad(i::text, 8, '0'), 'ART-' || (i % 500), date '2024-01-01' + i % 700, "
        "'NIR', 'NIR' || i / 10, 'Furnizor ' || (i % 37), case when i % 3 = 0 then 'retur' end, "
        "date '2025-01-01' + i % 400, 'FACT', 'F' || i / 7, 12 + 12 * (i % 3), "
        "date '2025-01-01' + i % 400, date '2026-01-01' + i % 700, 'L' || i / 1000 "
        "FROM generate_series(1, " +
            std::to_string(rows) + ") AS g(i); ANALYZE serial_no;");
    const std::string sql = "select * from serial_no order by serial_no ;";

    // 1. The floor: the bare libpq fetch over TLS on an open connection, and the heap its
    //    result takes.
    std::string info = "host=" + server.host() + " port=" + std::to_string(server.port()) +
                       " dbname=" + db + " user=tav password=" + test::PgServer::tavPassword +
                       " sslmode=require";
    std::unique_ptr<PGconn, void (*)(PGconn*)> bare(PQconnectdb(info.c_str()), PQfinish);
    if (PQstatus(bare.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(bare.get()));
        return 1;
    }
    long long resultBytes = 0;
    PGresult* fetched = nullptr;  // freed outside the timing: the floor is the fetch alone
    const Timing floor = median(
        runs,
        [&] {
            long long before = heapBytes();
            fetched = PQexec(bare.get(), sql.c_str());
            resultBytes = heapBytes() - before;
        },
        [&] {
            PQclear(fetched);
            fetched = nullptr;
        });
    if (PQntuples(fetched) != rows) std::fprintf(stderr, "fetched %d rows\n", PQntuples(fetched));
    PQclear(fetched);
    bare.reset();

    // 2. The browser window, as the user has it after signing in: "Cauta" until the first rows
    //    are painted, the first time and again with a current row to find.
    TdmCon dm;
    const pg::ConnectionSettings s = test::tavSettings(server, db, pg::SslMode::Prefer);
    dm.conTav.setSettings(s);
    TfSerialNo window(dm);
    window.show();
    app.processEvents();
    grid::GridTableView* view = window.cxGrid1DBTableView1();
    auto paint = [&] { view->viewport()->repaint(); };
    auto cauta = [&] {
        window.ButtonCauta()->click();
        paint();
    };

    const long long heapBefore = heapBytes();
    const Timing firstLoad = measure(cauta);
    const long long heapLoaded = heapBytes() - heapBefore;
    if (!errors.texts().isEmpty() || view->rows().rowCount() != rows) {
        std::fprintf(
            stderr, "load failed: %s\n",
            errors.texts().isEmpty() ? "row count" : errors.texts().front().toUtf8().constData());
        return 1;
    }
    const std::size_t gridBytes = view->memoryBytes();
    const Timing reload = median(runs, cauta, [&] { view->setCurrentPosition(rows / 2); });
    const bool keptRow = view->rows().positionAt(view->currentIndex()) == rows / 2;

    // 3. Sorting, filtering and grouping the fetched rows, each from the unsorted, unfiltered,
    //    ungrouped view.
    const int articol = window.cxGrid1DBTableView1articol;
    const int serial = window.cxGrid1DBTableView1serial_no;
    const int data = window.cxGrid1DBTableView1data_doc_i;
    const int luni = window.cxGrid1DBTableView1nr_luni_garantie;
    auto plain = [&] {
        view->setGroupLevels({});
        view->clearFilters();
        view->setSortLevels({});
        paint();
    };
    auto sortBy = [&](std::vector<grid::SortLevel> levels) {
        return median(
            runs,
            [&] {
                view->setSortLevels(levels);
                paint();
            },
            plain);
    };
    const Timing sortText = sortBy({{articol, false}});
    const Timing sortKeyDesc = sortBy({{serial, true}});
    const Timing sortDate = sortBy({{data, false}});
    const Timing sortTwo = sortBy({{luni, false}, {articol, true}});
    grid::ColumnFilter one;
    one.byValues = true;
    one.values = {"ART-7"};
    const Timing filterOne = median(
        runs,
        [&] {
            view->setColumnFilter(articol, one);
            paint();
        },
        plain);
    const int filtered = view->rows().rowCount();
    grid::ColumnFilter cond;
    cond.condition = "SN0000042";
    const Timing filterCond = median(
        runs,
        [&] {
            view->setColumnFilter(serial, cond);
            paint();
        },
        plain);
    const int condRows = view->rows().rowCount();
    const Timing group = median(
        runs,
        [&] {
            view->groupByColumn(articol);
            paint();
        },
        plain);
    const int groups = view->rows().groupCount();
    const Timing expand = measure([&] {
        view->expandAll();
        paint();
    });
    const std::size_t groupedBytes = view->memoryBytes();
    const Timing groupTwo = median(
        runs,
        [&] {
            view->setGroupLevels({{luni, false}, {articol, false}});
            paint();
        },
        plain);
    const Timing groupKey = median(
        runs,
        [&] {
            view->groupByColumn(serial);
            paint();
        },
        plain);
    plain();
    // The header's filter drop-down lists a column's distinct values: a million of them for
    // the key column.
    auto dropDown = [&](int column) {
        return median(runs, [&] {
            view->openFilterPopup(column);
            app.processEvents();
            view->filterPopup()->close();
            app.processEvents();
        });
    };
    const Timing distinctKey = median(runs, [&] {
        bool hasNull = false;
        view->rows().distinctValues(serial, hasNull);
    });
    const Timing dropDownKey = dropDown(serial);
    const Timing dropDownText = dropDown(articol);

    const double perRow = double(gridBytes) / rows;
    const double slowest = std::max(
        {sortText.wall, sortKeyDesc.wall, sortDate.wall, sortTwo.wall, filterOne.wall, group.wall});
    auto line = [](const char* what, const Timing& t, const std::string& note = {}) {
        std::printf("%-40s %7.3f s wall  %7.3f s cpu  %s\n", what, t.wall, t.cpu, note.c_str());
    };
    char buf[200];
    std::printf("rows %d, median of %d runs unless marked; load average before: %s, after: %s\n",
                rows, runs, loadBefore.c_str(), loadAverage().c_str());
    std::snprintf(buf, sizeof buf, "(result %.1f MB on the heap)", resultBytes / 1e6);
    line("libpq fetch over TLS (floor)", floor, buf);
    std::snprintf(buf, sizeof buf, "(%.2f x floor; one run)", firstLoad.wall / floor.wall);
    line("Cauta to first rows painted, first", firstLoad, buf);
    std::snprintf(buf, sizeof buf, "(%.2f x floor, target 1.3: %s; current row %s)",
                  reload.wall / floor.wall, verdict(reload.wall <= 1.3 * floor.wall),
                  keptRow ? "kept" : "LOST");
    line("Cauta to first rows painted, reload", reload, buf);
    std::printf("%-40s %7.2f bytes/row (%zu bytes; target 16: %s)\n",
                "grid memory beyond the result", perRow, gridBytes, verdict(perRow < 16));
    std::printf("%-40s %7.2f bytes/row\n", "  heap of first load minus result",
                double(heapLoaded - resultBytes) / rows);
    line("sort by articol (text)", sortText);
    line("sort by serial_no descending", sortKeyDesc);
    line("sort by data_doc_i (date)", sortDate);
    line("sort by nr_luni_garantie, articol desc", sortTwo);
    std::snprintf(buf, sizeof buf, "(%d rows)", filtered);
    line("filter articol = 'ART-7'", filterOne, buf);
    std::snprintf(buf, sizeof buf, "(%d rows)", condRows);
    line("filter serial_no contains 'SN0000042'", filterCond, buf);
    std::snprintf(buf, sizeof buf, "(%d groups)", groups);
    line("group by articol", group, buf);
    std::snprintf(buf, sizeof buf, "(one run; %.2f bytes/row while grouped)",
                  double(groupedBytes) / rows);
    line("  expand all groups", expand, buf);
    line("group by nr_luni_garantie, articol", groupTwo);
    line("group by serial_no (one group a row)", groupKey);
    line("filter drop-down of serial_no, open", dropDownKey, "(a value a row)");
    line("  its distinct values", distinctKey);
    line("filter drop-down of articol, open", dropDownText);
    std::printf("slowest sort, filter or group: %.3f s (target 2 s: %s)\n", slowest,
                verdict(slowest < 2));
    return 0;
}

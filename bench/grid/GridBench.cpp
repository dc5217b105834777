// Fills serial_no on a throwaway server with N rows (default 1 000 000; first argument) and
// prints, in one run, the median of R runs (default 3; second argument) of: the bare libpq
// fetch of the browser's query (the floor), the same in single-row mode with the rows discarded
// and streamed into compact columns (their memory), the time from "Cauta" to the first rows
// painted, the memory the grid holds beyond the fetched result, the resident memory before
// "Cauta", loaded and at its peak during a reload (from /proc/self/status after malloc_trim), the
// times of sorting (texts by the collation), filtering (to one value, by a date condition) and
// grouping by a column, best fit, the find panel's keystrokes and match count, and the export of
// every row to .xlsx (beside python3-xlsxwriter writing the same rows, when it is installed) and
// to CSV with the memory it takes, each with the figure it must meet.
//
// A third argument "--no-python" leaves out the python3-xlsxwriter run.
//   cmake --build <build dir> --target run_grid_bench
#include <libpq-fe.h>
#include <malloc.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ui/ErrorBox.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridExport.h"
#include "controls/grid/GridFilterPopup.h"
#include "controls/grid/GridTableView.h"
#include "data/pg/Columns.h"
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

// Resident memory of the process now, and its peak since the last resetPeak(), in bytes.
long long statusBytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
    return 0;
}
long long residentBytes() { return statusBytes("VmRSS:"); }
long long peakResidentBytes() { return statusBytes("VmHWM:"); }
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

static int runBench(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool python = !(argc > 3 && std::string(argv[3]) == "--no-python");
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ui::ErrorRecorder errors;
    const std::string loadBefore = loadAverage();

    auto& server = test::PgServer::tls();
    const std::string db = server.createDatabase("gridbench");
    server.execFile(db, std::string(VANTREL_SOURCE_DIR) + "/data/sql/company.sql");
    // A register as years of work leave it: serial numbers in no order of their arrival, the
    // lines of a document (ten a document) together, 10 000 articles, entry dates over five
    // years in the order the rows came, and a third of the optional columns empty (a third of
    // the serial numbers not yet sold). h(k) is a number of the row, the same in every run.
    const std::string n = std::to_string(rows);
    const auto h = [](int k) {
        return "(hashint4(i * 16 + " + std::to_string(k) + ")::bigint & 2147483647)";
    };
    const std::string sold = "(" + h(1) + " % 3 <> 0)";
    const auto ifSold = [&](const std::string& v) {
        return "case when " + sold + " then " + v + " end";
    };
    const auto mostly = [&](int k, const std::string& v) {
        return "case when " + h(k) + " % 3 <> 0 then " + v + " end";
    };
    server.exec(
        db,
        "INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, "
        "obs, data_doc_e, tip_doc_e, nr_doc_e, scv_e, nr_luni_garantie, data_incep_gar_furn, "
        "data_incep_gar_client, data_expirare, lot) "
        "SELECT 'SN' || lpad(((i::bigint * 48271) % 2147483647)::text, 10, '0'), "
        "'ART-' || lpad(((hashint4(i / 10)::bigint & 2147483647) % 10000)::text, 5, '0'), "
        "date '2021-01-01' + (i::bigint * 1826 / " +
            n +
            ")::int, "
            "(array['NIR', 'BON', 'AVZ'])[1 + ((hashint4(i / 10)::bigint & 2147483647) % 3)::int], "
            "'NIR' || i / 10, "
            "'Furnizor ' || (hashint4(i / 10 + 7)::bigint & 2147483647) % 400, " +
            mostly(2, "'obs ' || " + h(3) + " % 50") + ", " +
            ifSold("date '2021-01-01' + (i::bigint * 1826 / " + n + ")::int + (" + h(4) +
                   " % 120)::int") +
            ", " + ifSold("(array['FACT', 'BON', 'AVZ'])[1 + (" + h(5) + " % 3)::int]") + ", " +
            ifSold("'F' || i / 7") + ", " + ifSold("'Client ' || " + h(6) + " % 5000") + ", " +
            mostly(7, "12 * (1 + " + h(8) + " % 3)::int") + ", " +
            mostly(9, "date '2021-01-01' + (i::bigint * 1826 / " + n + ")::int") + ", " +
            ifSold("date '2021-01-01' + (i::bigint * 1826 / " + n + ")::int + (" + h(4) +
                   " % 120)::int") +
            ", " +
            ifSold("date '2023-01-01' + (i::bigint * 1826 / " + n + ")::int + (" + h(4) +
                   " % 120)::int") +
            ", " + mostly(10, "'L' || i / 1000") + " FROM generate_series(1, " + n +
            ") AS g(i); ANALYZE serial_no;");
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
    // The plan of the statement as the program sends it, and of a cursor over it (planned for
    // its first rows): the first rows can come at once only from the key's index.
    auto planOf = [&](const std::string& statement) {
        PGresult* r = PQexec(bare.get(), statement.c_str());
        std::string plan = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                               ? PQgetvalue(r, 0, 0)
                               : PQresultErrorMessage(r);
        PQclear(r);
        return plan;
    };
    const std::string plainPlan = planOf("EXPLAIN " + sql);
    PQclear(PQexec(bare.get(), "BEGIN"));
    const std::string cursorPlan = planOf("EXPLAIN DECLARE c CURSOR FOR " + sql);
    PQclear(PQexec(bare.get(), "COMMIT"));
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
    fetched = nullptr;

    // 1b. The same statement in single-row mode: each row read and discarded (the floor of a
    //     streamed load), then each row added to compact columns, with the memory they hold
    //     (read from /proc/self/status after malloc_trim).
    auto singleRows = [&](const std::function<void(const PGresult*)>& each) {
        if (!PQsendQuery(bare.get(), sql.c_str()) || !PQsetSingleRowMode(bare.get()))
            throw std::runtime_error(PQerrorMessage(bare.get()));
        while (PGresult* r = PQgetResult(bare.get())) {
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) each(r);
            PQclear(r);
        }
    };
    const Timing floorSingle = median(runs, [&] { singleRows([](const PGresult*) {}); });
    std::shared_ptr<pg::Columns> streamed;
    long long streamedResident = 0;
    const Timing intoColumns = median(
        runs,
        [&] {
            streamed = std::make_shared<pg::Columns>();
            singleRows([&](const PGresult* r) { streamed->append(r); });
            streamed->finish();
        },
        [&] {
            streamed.reset();
            malloc_trim(0);
            streamedResident = residentBytes();
        });
    malloc_trim(0);
    streamedResident = residentBytes() - streamedResident;
    const std::size_t streamedBytes = streamed->memoryBytes();
    const int streamedRows = streamed->rowCount();
    streamed.reset();
    malloc_trim(0);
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
    // The first screen of rows, painted while the rest still arrive: timed from the click.
    auto clickedAt = std::chrono::steady_clock::now();
    double firstScreen = -1;
    std::vector<double> firstScreens;
    QObject::connect(view, &grid::GridTableView::rowsChanged, [&] {
        if (firstScreen >= 0 || view->loadState() != grid::LoadState::Loading ||
            view->rows().rowCount() == 0)
            return;
        paint();
        firstScreen =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - clickedAt).count();
    });
    auto cauta = [&] {
        clickedAt = std::chrono::steady_clock::now();
        firstScreen = -1;
        window.ButtonCauta()->click();
        paint();
        firstScreens.push_back(firstScreen);
    };

    // Resident memory read from /proc/self/status once malloc has given back what it can:
    // the program before "Cauta" (Qt, the libraries, the window), then with the rows loaded.
    malloc_trim(0);
    const long long residentBaseline = residentBytes();
    const long long heapBefore = heapBytes();
    const Timing firstLoad = measure(cauta);
    const long long heapLoaded = heapBytes() - heapBefore;
    const long long residentFirst = residentBytes();
    malloc_trim(0);
    const long long residentLoaded = residentBytes();
    if (!errors.texts().isEmpty() || view->rows().rowCount() != rows) {
        std::fprintf(
            stderr, "load failed: %s\n",
            errors.texts().isEmpty() ? "row count" : errors.texts().front().toUtf8().constData());
        return 1;
    }
    const std::size_t gridBytes = view->memoryBytes();
    // The peak of a reload: VmHWM from the loaded state, reset before each run.
    long long reloadPeak = 0;
    const Timing reload = median(runs, cauta, [&] {
        view->setCurrentPosition(rows / 2);
        malloc_trim(0);
        resetPeak();
    });
    reloadPeak = peakResidentBytes();
    const bool keptRow = view->rows().positionAt(view->currentIndex()) == rows / 2;
    const long long residentReloaded = residentBytes();
    const std::size_t columnBytes = view->rows().columns().memoryBytes();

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
    // Each sort from scratch: the result bound again drops the ranks of texts kept from the
    // sort before.
    auto sortBy = [&](std::vector<grid::SortLevel> levels) {
        return median(
            runs,
            [&] {
                view->setSortLevels(levels);
                paint();
            },
            [&] {
                plain();
                view->setColumns(view->rows().sharedColumns());
            });
    };
    const Timing sortText = sortBy({{articol, false}});
    const Timing sortLot = sortBy({{window.cxGrid1DBTableView1nr_doc_e, false}});
    const Timing sortKeyDesc = sortBy({{serial, true}});
    const Timing sortDate = sortBy({{data, false}});
    const Timing sortTwo = sortBy({{luni, false}, {articol, true}});
    // A text of a distinct value a row that the rows do not come in order of: every value's
    // sort key is made.
    const int scve = window.cxGrid1DBTableView1scv_e;
    const Timing sortRandom = sortBy({{scve, false}});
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
    grid::ColumnFilter dateCond;
    dateCond.condition = "< " + grid::formatCell(grid::CellKind::Date, "2024-01-10",
                                                 view->rows().regionalSettings());
    const Timing filterDate = median(
        runs,
        [&] {
            view->setColumnFilter(data, dateCond);
            paint();
        },
        plain);
    const int dateRows = view->rows().rowCount();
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

    // Scrolling: a hundred pages down with the keyboard, each painted (the current row moves).
    view->setFocus();
    view->moveFirst();
    const Timing pages = measure([&] {
        for (int i = 0; i < 100; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(view, &key);
            paint();
        }
    });

    // 4. Best fit of a column over every row.
    const Timing fitText = median(runs, [&] { view->bestFit(articol); });
    const Timing fitKey = median(runs, [&] { view->bestFit(serial); });
    const Timing fitDate = median(runs, [&] { view->bestFit(data); });

    // 5. The find panel: each keystroke finds the first match and repaints; then the matches
    //    are counted. Typed from the first row, as a user types into the panel.
    struct Keystrokes {
        double slowestWall = 0, slowestCpu = 0;
        Timing count;
        int matches = 0;
    };
    // Opening the panel reads which letters each text column holds, once per result, a slice
    // between events at a time; typed a moment later, the search has them.
    const Timing findOpen = measure([&] { view->prepareFind(true); });
    auto typeInto = [&](const QString& text) {
        Keystrokes k;
        view->setFindText(QString());
        view->moveFirst();
        for (int n = 1; n <= text.size(); ++n) {
            const Timing t = measure([&] {
                view->setFindText(text.left(n));
                paint();
            });
            k.slowestWall = std::max(k.slowestWall, t.wall);
            k.slowestCpu = std::max(k.slowestCpu, t.cpu);
        }
        k.count = measure([&] { k.matches = view->findMatchCount(); });
        view->setFindText(QString());
        return k;
    };
    const Keystrokes findSerial = typeInto("SN0004217");
    const QString shownDate = QString::fromStdString(
        grid::formatCell(grid::CellKind::Date, "2025-03-15", view->rows().regionalSettings()));
    const Keystrokes findDate = typeInto(shownDate);
    const Keystrokes findNothing = typeInto("zzq");

    // 6. Export of every row: .xlsx and CSV, with the memory taken on top of what is resident.
    QTemporaryDir exportDir;
    std::vector<grid::ExportColumn> exportColumns;
    for (int c : view->visibleColumns())
        exportColumns.push_back({c, view->column(c).fieldName, view->columnWidth(c) / 6.0});
    auto exportOnce = [&](bool xlsx, long long& extra) {
        const std::string file = exportDir.filePath(xlsx ? "rows.xlsx" : "rows.csv").toStdString();
        malloc_trim(0);
        const long long before = residentBytes();
        resetPeak();
        const Timing t = measure([&] {
            if (xlsx)
                grid::exportXlsx(view->rows(), exportColumns, file);
            else
                grid::exportCsv(view->rows(), exportColumns, file);
        });
        extra = peakResidentBytes() - before;
        return t;
    };
    long long xlsxExtra = 0, csvExtra = 0;
    const Timing exportXlsx = exportOnce(true, xlsxExtra);
    const long long xlsxSize = QFileInfo(exportDir.filePath("rows.xlsx")).size();
    const Timing exportCsv = exportOnce(false, csvExtra);
    const long long csvSize = QFileInfo(exportDir.filePath("rows.csv")).size();
    // python3-xlsxwriter, constant memory, the same rows and types (its writing alone).
    Timing pyWrite{-1, -1};
    std::string pyNote = "(not run)";
    if (python) {
        QProcess py;
        const QString interpreter =
            QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        py.start(interpreter, {VANTREL_SOURCE_DIR "/bench/grid/xlsxwriter_export.py",
                               QString::number(rows), exportDir.filePath("python.xlsx")});
        if (py.waitForFinished(-1) && py.exitCode() == 0) {
            for (const QString& l : QString::fromUtf8(py.readAllStandardOutput()).split('\n')) {
                const QStringList f = l.split(' ');
                if (f.size() == 3 && f[0] == "write") pyWrite = {f[1].toDouble(), f[2].toDouble()};
            }
            pyNote = "";
        } else {
            pyNote = "(python3-xlsxwriter not available: " +
                     QString::fromUtf8(py.readAllStandardError()).trimmed().left(80).toStdString() +
                     ")";
        }
    }

    const double perRow = double(gridBytes) / rows;
    const double slowest = std::max(
        {sortText.wall, sortKeyDesc.wall, sortDate.wall, sortTwo.wall, filterOne.wall, group.wall});
    auto line = [](const char* what, const Timing& t, const std::string& note = {}) {
        std::printf("%-40s %7.3f s wall  %7.3f s cpu  %s\n", what, t.wall, t.cpu, note.c_str());
    };
    char buf[200];
    std::printf("rows %d, median of %d runs unless marked; load average before: %s, after: %s\n",
                rows, runs, loadBefore.c_str(), loadAverage().c_str());
    std::printf("plan of the statement: %s\nplan of a cursor over it: %s\n", plainPlan.c_str(),
                cursorPlan.c_str());
    std::snprintf(buf, sizeof buf, "(result %.1f MB on the heap)", resultBytes / 1e6);
    line("libpq fetch over TLS (floor)", floor, buf);
    line("libpq single-row mode, rows discarded", floorSingle, "(the floor of a streamed load)");
    std::snprintf(buf, sizeof buf,
                  "(%.2f x the single-row floor, target 1.2: %s; %d rows; %.1f bytes/row held, "
                  "%.1f bytes/row resident)",
                  intoColumns.wall / floorSingle.wall,
                  verdict(intoColumns.wall <= 1.2 * floorSingle.wall), streamedRows,
                  double(streamedBytes) / rows, double(streamedResident) / rows);
    line("  streamed into compact columns", intoColumns, buf);
    std::snprintf(buf, sizeof buf, "(%.2f x floor, %.2f x the single-row floor; one run)",
                  firstLoad.wall / floor.wall, firstLoad.wall / floorSingle.wall);
    {
        std::vector<double> f = firstScreens;
        std::sort(f.begin(), f.end());
        const double m = f.empty() ? -1 : f[f.size() / 2];
        std::printf("%-40s %7.3f s wall  (median of the %zu loads; target 0.5 s: %s)\n",
                    "Cauta to the first screen painted", m, f.size(),
                    m < 0 ? "NOT SHOWN BEFORE THE LAST ROW" : verdict(m < 0.5));
    }
    line("Cauta to last row in, painted, first", firstLoad, buf);
    std::snprintf(buf, sizeof buf,
                  "(%.2f x the single-row floor, target 1.2: %s; %.2f x floor; current row %s)",
                  reload.wall / floorSingle.wall, verdict(reload.wall <= 1.2 * floorSingle.wall),
                  reload.wall / floor.wall, keptRow ? "kept" : "LOST");
    line("Cauta to last row in, painted, reload", reload, buf);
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
    line("100 pages down, each painted", pages, "(one run)");

    std::printf("\n");
    std::printf("%-40s %7.1f MB (Qt, the libraries and the window before \"Cauta\")\n",
                "resident memory before Cauta, trimmed", residentBaseline / 1e6);
    const double residentPerRow = double(residentLoaded - residentBaseline) / rows;
    std::printf("%-40s %7.1f MB, %.1f bytes/row beyond it (target 100: %s)\n",
                "resident memory loaded, trimmed", residentLoaded / 1e6, residentPerRow,
                verdict(residentPerRow < 100));
    std::printf("%-40s %7.1f MB, %.1f bytes/row\n", "  of which the columns", columnBytes / 1e6,
                double(columnBytes) / rows);
    std::printf("%-40s %7.1f MB (%.2f x the loaded state; target 1.6: %s)\n",
                "peak resident memory during a reload", reloadPeak / 1e6,
                double(reloadPeak) / residentLoaded, verdict(reloadPeak <= 1.6 * residentLoaded));
    std::printf("%-40s %7.1f MB after the first, %.1f MB after %d more (%.2f x; target 1.1: %s)\n",
                "resident memory, Cauta again", residentFirst / 1e6, residentReloaded / 1e6, runs,
                double(residentReloaded) / residentFirst,
                verdict(residentReloaded <= 1.1 * residentFirst));
    std::snprintf(buf, sizeof buf, "(target 1 s: %s)", verdict(sortText.wall < 1));
    line("sort by articol, collation (text)", sortText, buf);
    std::snprintf(buf, sizeof buf, "(1 in 7 rows a value, out of order; target 1 s: %s)",
                  verdict(sortLot.wall < 1));
    line("sort by nr_doc_e, collation", sortLot, buf);
    std::snprintf(buf, sizeof buf, "(a value a row; target 1 s: %s)",
                  verdict(sortKeyDesc.wall < 1));
    line("sort by serial_no desc, collation", sortKeyDesc, buf);
    std::snprintf(buf, sizeof buf, "(a value a row, out of order; target 1 s: %s)",
                  verdict(sortRandom.wall < 1));
    line("sort by scv_e, collation", sortRandom, buf);
    std::snprintf(buf, sizeof buf, "(%d rows; target 0.2 s: %s)", dateRows,
                  verdict(filterDate.wall < 0.2));
    line(("filter data_doc_i " + dateCond.condition).c_str(), filterDate, buf);
    std::snprintf(buf, sizeof buf, "(target 0.5 s: %s)", verdict(fitText.wall < 0.5));
    line("best fit articol, all rows", fitText, buf);
    std::snprintf(buf, sizeof buf, "(target 0.5 s: %s)", verdict(fitKey.wall < 0.5));
    line("best fit serial_no, all rows", fitKey, buf);
    std::snprintf(buf, sizeof buf, "(target 0.5 s: %s)", verdict(fitDate.wall < 0.5));
    line("best fit data_doc_i, all rows", fitDate, buf);
    auto findLines = [&](const char* what, const Keystrokes& k) {
        std::snprintf(buf, sizeof buf, "(one run each; target 0.1 s: %s)",
                      verdict(k.slowestWall < 0.1));
        line((std::string("find \"") + what + "\", slowest keystroke").c_str(),
             Timing{k.slowestWall, k.slowestCpu}, buf);
        std::snprintf(buf, sizeof buf, "(%d matches; target 0.3 s: %s)", k.matches,
                      verdict(k.count.wall < 0.3));
        line("  n of N matches counted", k.count, buf);
    };
    line("find panel: letters of the text columns", findOpen,
         "(one run, once per result, between events)");
    findLines("SN0004217", findSerial);
    findLines(shownDate.toStdString().c_str(), findDate);
    findLines("zzq", findNothing);
    std::snprintf(buf, sizeof buf, "(one run; %.1f MB file, %.1f MB extra memory; target 100: %s)",
                  xlsxSize / 1e6, xlsxExtra / 1e6, verdict(xlsxExtra < 100e6));
    line("export all rows to .xlsx", exportXlsx, buf);
    if (pyWrite.wall >= 0) {
        std::snprintf(buf, sizeof buf, "(%.1f x ours by wall, %.1f x by cpu; target 5: %s)",
                      pyWrite.wall / exportXlsx.wall, pyWrite.cpu / exportXlsx.cpu,
                      verdict(pyWrite.cpu >= 5 * exportXlsx.cpu));
        line("  python3-xlsxwriter, same rows, writing", pyWrite, buf);
    } else {
        std::printf("  python3-xlsxwriter side by side %s\n", pyNote.c_str());
    }
    std::snprintf(buf, sizeof buf, "(one run; %.1f MB file, %.1f MB extra memory; target 2 s: %s)",
                  csvSize / 1e6, csvExtra / 1e6, verdict(exportCsv.wall < 2));
    line("export all rows to CSV", exportCsv, buf);
    std::printf("accessibility: %s\n",
                QAccessible::isActive() ? "active (a client listens)" : "off");
    return 0;
}

// A failure ends the run with its message and returns from main, so that the server is stopped
// as at any end (and its guard stops it on any other: a signal, an abort).
int main(int argc, char** argv) {
    try {
        return runBench(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "grid_bench: %s\n", e.what());
        return 1;
    }
}

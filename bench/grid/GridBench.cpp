// Fills serial_no on a throwaway server with N rows (default 1 000 000; first argument) and
// prints, in one run: the bare libpq fetch of the browser's query (the floor), the time from
// "Cauta" to the first rows painted, the memory the grid holds beyond the fetched result, and
// the times of sorting, filtering to one value and grouping by a column.
#include <libpq-fe.h>
#include <malloc.h>

#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/ui/ErrorBox.h"
#include "controls/grid/Grid.h"
#include "controls/grid/GridTableView.h"
#include "data/u_dmCon.h"
#include "serial/u_fSerialNo.h"
#include "tests/support/PgServer.h"

using namespace vantrel;

namespace {

double seconds(const std::function<void()>& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best(int runs, const std::function<void()>& f) {
    double b = 1e9;
    for (int i = 0; i < runs; ++i) b = std::min(b, seconds(f));
    return b;
}

// Bytes allocated on the heap right now (small blocks and mapped ones).
long long heapBytes() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks) + static_cast<long long>(m.hblkhd);
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = 3;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ui::ErrorRecorder errors;

    auto& server = test::PgServer::tls();
    const std::string db = server.createDatabase("gridbench");
    server.execFile(db, std::string(VANTREL_SOURCE_DIR) + "/data/sql/company.sql");
    server.exec(db,
                "INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, "
                "obs, data_doc_e, tip_doc_e, nr_doc_e, nr_luni_garantie, data_incep_gar_client, "
                "data_expirare, lot) "
                "SELECT 'SN' || lpad(i::text, 8, '0'), 'ART-' || (i % 500), date '2024-01-01' + i % 700, "
                "'NIR', 'NIR' || i / 10, 'Furnizor ' || (i % 37), case when i % 3 = 0 then 'retur' end, "
                "date '2025-01-01' + i % 400, 'FACT', 'F' || i / 7, 12 + 12 * (i % 3), "
                "date '2025-01-01' + i % 400, date '2026-01-01' + i % 700, 'L' || i / 1000 "
                "FROM generate_series(1, " + std::to_string(rows) + ") AS g(i); ANALYZE serial_no;");
    const std::string sql = "select * from serial_no order by serial_no ;";

    // 1. The floor: the bare libpq fetch on an open connection, and the heap its result takes.
    std::string info = "host=" + server.host() + " port=" + std::to_string(server.port()) +
                       " dbname=" + db + " user=tav password=" + test::PgServer::tavPassword +
                       " sslmode=require";
    std::unique_ptr<PGconn, void (*)(PGconn*)> bare(PQconnectdb(info.c_str()), PQfinish);
    if (PQstatus(bare.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(bare.get()));
        return 1;
    }
    long long resultBytes = 0;
    double floor = best(runs, [&] {
        long long before = heapBytes();
        PGresult* res = PQexec(bare.get(), sql.c_str());
        resultBytes = heapBytes() - before;
        if (PQntuples(res) != rows) std::fprintf(stderr, "fetched %d rows\n", PQntuples(res));
        PQclear(res);
    });
    bare.reset();

    // 2. The browser window, as the user has it after signing in.
    TdmCon dm;
    pg::ConnectionSettings s;
    s.host = server.host();
    s.port = server.port();
    s.database = db;
    s.user = "tav";
    s.password = test::PgServer::tavPassword;
    s.sslMode = pg::SslMode::Prefer;
    dm.conTav.setSettings(s);
    TfSerialNo window(dm);
    window.show();
    app.processEvents();
    grid::GridTableView* view = window.cxGrid1DBTableView1();
    auto paint = [&] { view->viewport()->repaint(); };

    long long heapBefore = heapBytes();
    double firstLoad = seconds([&] {
        window.ButtonCauta()->click();
        paint();
    });
    long long heapLoaded = heapBytes() - heapBefore;
    view->setCurrentPosition(rows / 2);
    double reload = best(runs, [&] {
        window.ButtonCauta()->click();
        paint();
    });
    if (!errors.texts().isEmpty()) {
        std::fprintf(stderr, "error: %s\n", errors.texts().front().toUtf8().constData());
        return 1;
    }
    const std::size_t gridBytes = view->memoryBytes();

    // 3. Sorting, filtering and grouping the fetched rows.
    const int articol = window.cxGrid1DBTableView1articol;
    const int serial = window.cxGrid1DBTableView1serial_no;
    const int data = window.cxGrid1DBTableView1data_doc_i;
    const int luni = window.cxGrid1DBTableView1nr_luni_garantie;
    double sortText = seconds([&] { view->setSortLevels({{articol, false}}); paint(); });
    double sortKeyDesc = seconds([&] { view->setSortLevels({{serial, true}}); paint(); });
    double sortDate = seconds([&] { view->setSortLevels({{data, false}}); paint(); });
    double sortTwo = seconds([&] { view->setSortLevels({{luni, false}, {articol, true}}); paint(); });
    view->setSortLevels({});
    grid::ColumnFilter one;
    one.byValues = true;
    one.values = {"ART-7"};
    double filterOne = seconds([&] { view->setColumnFilter(articol, one); paint(); });
    const int filtered = view->rows().rowCount();
    grid::ColumnFilter cond;
    cond.condition = "SN0000042";
    double filterCond = seconds([&] { view->setColumnFilter(serial, cond); view->clearFilters(); paint(); });
    view->clearFilters();
    double group = seconds([&] { view->groupByColumn(articol); paint(); });
    const int groups = view->rows().groupCount();
    double expand = seconds([&] { view->expandAll(); paint(); });
    const std::size_t groupedBytes = view->memoryBytes();
    view->setGroupLevels({});
    double groupKey = seconds([&] { view->groupByColumn(serial); paint(); });
    view->setGroupLevels({});

    std::printf("rows                                  %d\n", rows);
    std::printf("libpq fetch (floor), best of %d        %.3f s  (result %.1f MB on the heap)\n", runs,
                floor, resultBytes / 1e6);
    std::printf("Cauta to first rows painted, first    %.3f s  (%.2f x floor)\n", firstLoad, firstLoad / floor);
    std::printf("Cauta to first rows painted, reload   %.3f s  (%.2f x floor, best of %d, current row kept)\n",
                reload, reload / floor, runs);
    std::printf("grid memory beyond the result         %.2f bytes/row (%zu bytes held by the view)\n",
                double(gridBytes) / rows, gridBytes);
    std::printf("heap of first load minus result       %.2f bytes/row\n",
                double(heapLoaded - resultBytes) / rows);
    std::printf("sort by articol (text)                %.3f s\n", sortText);
    std::printf("sort by serial_no descending          %.3f s\n", sortKeyDesc);
    std::printf("sort by data_doc_i (date)             %.3f s\n", sortDate);
    std::printf("sort by nr_luni_garantie, articol     %.3f s\n", sortTwo);
    std::printf("filter articol = 'ART-7'              %.3f s  (%d rows)\n", filterOne, filtered);
    std::printf("filter serial_no contains, and clear  %.3f s\n", filterCond);
    std::printf("group by articol                      %.3f s  (%d groups)\n", group, groups);
    std::printf("expand all groups                     %.3f s  (%.2f bytes/row while grouped)\n", expand,
                double(groupedBytes) / rows);
    std::printf("group by serial_no                    %.3f s  (one group a row)\n", groupKey);
    return 0;
}

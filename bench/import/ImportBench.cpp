// End to end on Corvane workbooks: the reader alone, loading into the spreadsheet view, the
// payload, the server call with the reference import function (and the server's own time
// for it), and the import window's "Importa" as a whole. Prints each stage's wall time and
// the process's peak resident memory after it.
//
//   import_bench corvane_100k.xlsx corvane_1m.xlsx
//
// bench/import/run.sh makes the workbooks (bench/workbook/make_corvane.py) and runs this.
// A throwaway PostgreSQL server with TLS is started for the run (tests/support).

#include <sys/resource.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/RegionalSettings.h"
#include "common/ui/BusyWaiter.h"
#include "controls/spreadsheet/SheetTableView.h"
#include "controls/spreadsheet/SpreadsheetView.h"
#include "data/u_dmCon.h"
#include "serial/payload/ImportPayload.h"
#include "serial/u_fSerialNoImportCorvane.h"
#include "serial/workbook/Workbook.h"
#include "tests/data/TestDb.h"
#include "tests/import/TestApp.h"
#include "tests/support/PgServer.h"

using namespace vantrel;
using Clock = std::chrono::steady_clock;

namespace {

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Resident and peak resident memory from /proc (the peak can be reset, getrusage's cannot).
double procMiB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kib = std::atof(line + n + 1);
    std::fclose(f);
    return kib / 1024;
}

// Starts a new peak from the memory resident now.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void report(const char* stage, double secs, const std::string& extra = {}) {
    std::printf("  %-34s %8.3f s   peak %7.1f MiB  %s\n", stage, secs, peakMiB(), extra.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORKBOOK.xlsx...\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::ProgramWaiter waiter;  // calls wait as in the program: a local event loop

    test::PgServer& server = test::PgServer::tls();
    const std::string db = server.createDatabase("bench");
    server.execFile(db, VANTREL_SOURCE_DIR "/data/sql/company.sql");
    server.execFile(db, VANTREL_SOURCE_DIR "/data/sql/import.sql");
    // The server's own time for one call, measured inside the server.
    server.exec(db, R"(
        CREATE FUNCTION bench_timed_import(pemitent text, pjson text) RETURNS double precision
        LANGUAGE plpgsql AS $$
        DECLARE t0 timestamptz := clock_timestamp();
        BEGIN
            PERFORM o_import_serial_no_corvane(pemitent, pjson);
            RETURN extract(epoch FROM clock_timestamp() - t0);
        END $$;)");

    TdmCon dm;
    dm.conTav.setSettings(test::tavSettings(server, db));
    dm.glUser = "bench";
    const auto emptyRegister = [&] { server.exec(db, "TRUNCATE serial_no;"); };

    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        std::printf("%s\n", path.c_str());

        auto t = Clock::now();
        double readerAlone = 0;
        {
            workbook::Workbook alone = workbook::Workbook::load(path);
            readerAlone = seconds(t);
            report("reader alone (Workbook::load)", readerAlone,
                   std::to_string(alone.rowCount(alone.activeSheet())) + " rows");
        }

        TfSerialNoImportCorvane window(dm);
        spreadsheet::SpreadsheetView& view = *window.dxSpreadSheet1();
        view.setRegionalSettings(test::romanianSettings());
        t = Clock::now();
        window.setFileChooser(
            [&](QWidget*) { return std::optional<QString>(QString::fromStdString(path)); });
        window.ButtonAlegeFisierClick();
        report("Alege fisier (load into the view)", seconds(t));

        // The window's own path first, so that the peak memory after it is the window's.
        emptyRegister();
        const double model = procMiB("VmRSS:");
        resetPeak();
        // While the server works, the program waits in its event loop: sample what it holds.
        double waiting = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout,
                         [&] { waiting = std::max(waiting, procMiB("VmRSS:")); });
        sampler.start(100);
        t = Clock::now();
        window.ButtonImportaClick();
        sampler.stop();
        const QStringList log = window.Memo1()->toPlainText().split('\n');
        report("Importa (payload + call)", seconds(t), log.back().left(60).toStdString());
        const double importaPeak = procMiB("VmHWM:");

        // The same work in stages.

        t = Clock::now();
        std::string json =
            ImportPayload::build(view.workbook(), view.activeSheet(), view.regionalSettings());
        const double payload = seconds(t);
        report("payload", payload,
               std::to_string(json.size() / 1048576.0).substr(0, 6) + " MiB JSON");
        const double payloadMiB = json.size() / 1048576.0;
        std::printf(
            "  memory: %.1f MiB resident with the workbook loaded; Importa's peak %.1f MiB, "
            "%.2f payloads above it (for a moment two: libpq copies the payload into its own "
            "buffer before the program drops its own); while the server works %.1f MiB, "
            "%.2f payloads above it (target: at most 1)\n",
            model, importaPeak, (importaPeak - model) / payloadMiB, waiting,
            (waiting - model) / payloadMiB);

        // Sending the text alone: what the call adds to the function's own work.
        pg::Statement sendOnly(dm.conTav, "sendOnly", "SELECT length(:pjson)");
        sendOnly.setParam("pjson", json);  // a copy: the timed call below sends json again
        t = Clock::now();
        sendOnly.open();
        report("sending the payload alone", seconds(t),
               sendOnly.fieldText("length") + " characters");
        sendOnly.close();
        sendOnly.setParamNull("pjson");

        emptyRegister();
        pg::Statement timed(dm.conTav, "timed", "SELECT bench_timed_import(:pemitent, :pjson)");
        timed.setParam("pemitent", dm.glUser);
        timed.setParam("pjson", std::move(json));
        t = Clock::now();
        timed.open();
        const double call = seconds(t);
        const double own = std::stod(timed.fieldText("bench_timed_import"));
        timed.close();
        timed.setParamNull("pjson");
        report("server call (client side)", call);
        report("  of which the server's own time", own);
        report("  transfer and connection", call - own);
        std::printf(
            "  the payload adds %.0f%% to the reader's time, the call %.0f%% to the server's own "
            "time\n",
            100 * payload / readerAlone, 100 * (call - own) / own);

        // Scrolling: frames painted at positions spread over the whole sheet.
        view.resize(608, 361);
        QTableView& table = *view.table();
        const int frames = 200;
        t = Clock::now();
        for (int f = 0; f < frames; ++f) {
            table.verticalScrollBar()->setValue(
                static_cast<int>((static_cast<long long>(f) * 7919 % frames) *
                                 table.verticalScrollBar()->maximum() / frames));
            table.viewport()->grab();
        }
        report("scrolling: one painted frame", seconds(t) / frames,
               std::to_string(seconds(t) * 1000 / frames).substr(0, 5) + " ms a frame, " +
                   std::to_string(frames) + " frames over the sheet");
    }
    return 0;
}

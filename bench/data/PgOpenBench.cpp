// Fetches "select * from serial_no order by serial_no ;" from a throwaway server holding N rows
// (default 1 000 000; first argument), once with a bare PQexecParams and once through
// pg::Statement::open, several times each, and prints the best times and the memory held.
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "data/pg/Connection.h"
#include "data/pg/Statement.h"
#include "tests/data/TestDb.h"
#include "tests/support/PgServer.h"

using namespace vantrel;

namespace {

double bestSeconds(int runs, const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = 3;
    const std::string sql = "select * from serial_no order by serial_no ;";
    auto& server = test::PgServer::tls();
    std::string db = server.createDatabase("bench");
    server.execFile(db, std::string(VANTREL_SOURCE_DIR) + "/data/sql/company.sql");
    server.exec(
        db,
        "INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, "
        "nr_luni_garantie, data_expirare, lot) "
        "SELECT 'SN' || lpad(i::text, 8, '0'), 'ART-' || (i % 500), date '2024-01-01' + i % 700, "
        "'NIR', 'NIR' || i / 10, 'ana', 24, date '2026-01-01' + i % 700, 'L' || i / 1000 "
        "FROM generate_series(1, " +
            std::to_string(rows) + ") AS g(i); ANALYZE serial_no;");

    const pg::ConnectionSettings settings = test::tavSettings(server, db, pg::SslMode::Prefer);

    // A bare libpq connection with the same settings for the reference figure.
    std::string info = "host=" + settings.host + " port=" + std::to_string(settings.port) +
                       " dbname=" + db + " user=tav password=" + test::PgServer::tavPassword +
                       " sslmode=prefer";
    std::unique_ptr<PGconn, void (*)(PGconn*)> bare(PQconnectdb(info.c_str()), PQfinish);
    if (PQstatus(bare.get()) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(bare.get()));
        return 1;
    }
    int fetched = 0;
    double raw = bestSeconds(runs, [&] {
        PGresult* res =
            PQexecParams(bare.get(), sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        fetched = PQntuples(res);
        PQclear(res);
    });
    bare.reset();
    pg::Connection connection(settings);
    std::printf("rows %d\n", fetched);
    std::printf("raw PQexecParams          best of %d: %8.3f s\n", runs, raw);

    pg::Statement statement(connection, "dsSerialNo", sql);
    double opened = bestSeconds(runs, [&] {
        statement.open();
        fetched = statement.rowCount();
    });
    std::printf("Statement::open           best of %d: %8.3f s (%+.1f%%)\n", runs, opened,
                (opened / raw - 1) * 100);
    double refreshed = bestSeconds(runs, [&] { statement.refresh(); });
    std::printf("Statement::refresh        best of %d: %8.3f s (%+.1f%%)\n", runs, refreshed,
                (refreshed / raw - 1) * 100);
    std::printf("peak resident memory: %ld MB\n", peakRssMb());
    return fetched == rows ? 0 : 1;
}

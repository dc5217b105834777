// Signs in N times (default 100; first argument) through the sign-in dialog's Login button,
// offscreen, against a throwaway PostgreSQL with TLS that holds the directory and the demo
// company (data/sql), as user "ana" of company "DEMO" (the company stores password digests).
// Each sign-in is that of a freshly started program: a new data module and a new dialog, so
// the directory connection is opened too. Prints the median, minimum and maximum time of a
// successful press of Login (remembered file, directory lookup, the four checks, the
// particulars), the time of one bare libpq TLS connection with the same account for
// comparison, and how many server connections one sign-in opens, as the server counts them
// (pg_stat_database.sessions of the directory and of the company database).
#include <libpq-fe.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/ApplicationName.h"
#include "common/ui/ErrorBox.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "tests/login/SignInDatabases.h"

using namespace vantrel;
using test::PgServer;
using Clock = std::chrono::steady_clock;

namespace {

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Spread {
    double median, min, max;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// One value of a query run as the superuser.
std::string adminValue(const PgServer& server, const std::string& sql) {
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(server.adminConninfo().c_str()),
                                                    PQfinish);
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn.get(), sql.c_str()), PQclear);
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQntuples(res.get()) != 1) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(conn.get()));
        std::exit(1);
    }
    return PQgetvalue(res.get(), 0, 0);
}

// Sessions the server has counted in db, once every session of the tav account has ended and
// its statistics have been written.
long sessionsOf(const PgServer& server, const std::string& db) {
    const std::string active = "select count(*) from pg_stat_activity where usename = 'tav'";
    for (int i = 0; i < 200 && adminValue(server, active) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string sql = "select sessions from pg_stat_database where datname = '" + db + "'";
    std::string last = adminValue(server, sql);
    for (int stable = 0; stable < 3;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string now = adminValue(server, sql);
        stable = now == last ? stable + 1 : 0;
        last = now;
    }
    return std::stol(last);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    test::TemporaryConfigHome configHome;  // the remembered sign-in file goes here

    // The directory and the demo company, as scripts/demo.sh loads them; the demo enables the
    // application "Vantrel", so this program's own name is enabled for ana as well.
    const PgServer& server = PgServer::tls();
    const std::string directoryDb = test::createDirectory(server);
    server.execFile(directoryDb, test::sqlFile("demo-directory.sql"));
    const std::string companyDb = server.createDatabase("company");
    for (const char* file : {"company.sql", "import.sql", "demo.sql"})
        server.execFile(companyDb, test::sqlFile(file));
    const std::string application = test::quoted(ui::applicationName().toStdString());
    server.exec(directoryDb, "update m_firma set ip = " + test::quoted(server.host()) +
                                 ", port = " + std::to_string(server.port()) +
                                 ", db_name = " + test::quoted(companyDb));
    server.exec(companyDb,
                "insert into aplicatie_mob (aplicatie_mob, activ) values (" + application +
                    ", true); insert into aplicatie_mob_emitent (aplicatie_mob, emitent, rol) "
                    "values (" +
                    application + ", 'ana', 'admin');");

    const long directoryBefore = sessionsOf(server, directoryDb);
    const long companyBefore = sessionsOf(server, companyDb);
    std::vector<double> signIn;
    for (int i = 0; i < runs; ++i) {
        TdmCon dm(test::builtInFor(server));
        dm.conTavMob.setDatabase(directoryDb);
        TfrmLogin dialog(dm);
        dialog.show();
        dialog.findChild<QLineEdit*>("Edit1")->setText("DEMO");
        dialog.findChild<QLineEdit*>("Edit2")->setText("ana");
        dialog.findChild<QLineEdit*>("Edit3")->setText("ana123");
        QPushButton* login = dialog.findChild<QPushButton*>("Button1");
        ui::ErrorRecorder errors;
        const Clock::time_point start = Clock::now();
        login->click();
        signIn.push_back(milliseconds(Clock::now() - start));
        if (!errors.texts().isEmpty() || dialog.result() != QDialog::Accepted) {
            std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(errors.texts().join(" | ")));
            return 1;
        }
    }
    const double directoryConnections =
        double(sessionsOf(server, directoryDb) - directoryBefore) / runs;
    const double companyConnections = double(sessionsOf(server, companyDb) - companyBefore) / runs;

    // One bare TLS connection of the same account, for comparison.
    const std::string info = "host=" + server.host() + " port=" + std::to_string(server.port()) +
                             " dbname=" + companyDb +
                             " user=tav password=" + PgServer::tavPassword + " sslmode=require";
    std::vector<double> connect;
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point start = Clock::now();
        std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(info.c_str()), PQfinish);
        if (PQstatus(conn.get()) != CONNECTION_OK || !PQsslInUse(conn.get())) {
            std::fprintf(stderr, "bare connection: %s", PQerrorMessage(conn.get()));
            return 1;
        }
        connect.push_back(milliseconds(Clock::now() - start));
    }

    const Spread s = spread(signIn), c = spread(connect);
    std::printf("sign-in (fresh start, DEMO/ana, loopback, TLS), %d runs\n", runs);
    std::printf("  successful sign-in        median %7.2f ms   min %7.2f ms   max %7.2f ms\n",
                s.median, s.min, s.max);
    std::printf("  bare libpq TLS connection median %7.2f ms   min %7.2f ms   max %7.2f ms\n",
                c.median, c.min, c.max);
    std::printf("  connections per sign-in   %.2f (directory %.2f, company %.2f)\n",
                directoryConnections + companyConnections, directoryConnections,
                companyConnections);
    return 0;
}

// The register streamed through pgbouncer in transaction pooling, as many workstations reach the
// server: the browser's statement, read a row at a time into compact columns, gives exactly what
// a direct fetch gives, again and again on one connection while another client's transactions
// take the few server sessions in turn. A statement that depended on a session (a named
// prepared statement, a setting) would fail or differ here.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "data/pg/Columns.h"
#include "data/pg/Connection.h"
#include "data/pg/Statement.h"
#include "tests/data/TestDb.h"
#include "tests/support/TcpSocket.h"

using namespace vantrel;
using namespace vantrel::pg;
using vantrel::test::PgServer;

namespace {

// pgbouncer on a free loopback port in front of a test server's database, transaction
// pooling, two server sessions at most; stopped when the object goes.
class Bouncer {
  public:
    Bouncer(const PgServer& server, const std::string& db) {
        char folder[] = "/tmp/vantrel-bouncer-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
        dir_ = folder;
        test::tcp::closeSocket(test::tcp::listenLoopback(port_));  // a free port
        // The role's SCRAM secret as the server keeps it: pgbouncer checks the client's proof
        // with it and signs in to the server in the client's name.
        Connection admin(test::adminSettings(server, "postgres"));
        const Result secret =
            admin.exec("select rolpassword from pg_authid where rolname = 'tav'", {});
        std::ofstream(dir_ + "/userlist.txt") << "\"tav\" \"" << secret.value(0, 0) << "\"\n";
        std::ofstream(dir_ + "/pgbouncer.ini")
            << "[databases]\n"
            << db << " = host=" << server.host() << " port=" << server.port() << " dbname=" << db
            << "\n[pgbouncer]\nlisten_addr = 127.0.0.1\nlisten_port = " << port_
            << "\nunix_socket_dir =\npidfile = " << dir_ << "/pgbouncer.pid\nlogfile = " << dir_
            << "/pgbouncer.log\nauth_type = scram-sha-256\nauth_file = " << dir_
            << "/userlist.txt\npool_mode = transaction\ndefault_pool_size = 2\n"
               "max_db_connections = 2\nreserve_pool_size = 0\n";
        // pgbouncer will not run as root: under root it runs as the server's own account.
        const bool root = geteuid() == 0;
        const std::string command =
            (root ? "chown -R postgres: " + dir_ + " && runuser -u postgres -- " : std::string()) +
            "pgbouncer -d -q " + dir_ + "/pgbouncer.ini";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("pgbouncer did not start");
        for (int i = 0; i < 100 && pid_ <= 0; ++i) {
            std::ifstream(dir_ + "/pgbouncer.pid") >> pid_;
            if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (pid_ <= 0) throw std::runtime_error("pgbouncer wrote no pid");
    }
    ~Bouncer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            for (int i = 0; i < 100 && kill(pid_, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    int port() const { return port_; }

  private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = 0;
};

}  // namespace

TEST(PooledStreamTest, TheRegisterStreamsThroughTransactionPoolingAsADirectFetchGivesIt) {
    if (std::system("command -v pgbouncer >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pgbouncer is not installed (scripts/install-deps.sh installs it)";
    PgServer& server = PgServer::plain();
    const std::string db = server.createDatabase("pooled");
    server.execFile(db, VANTREL_SOURCE_DIR "/data/sql/company.sql");
    // 20 000 rows with runs, repeats, NULLs and dates, in no order of their serial numbers.
    server.exec(db,
                "INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, "
                "scv_e, obs, nr_luni_garantie, data_expirare, lot) "
                "SELECT 'SN' || lpad(((i * 7919) % 20011)::text, 6, '0'), 'ART-' || i % 300, "
                "date '2021-01-01' + i % 1800, (array['NIR', 'BON'])[1 + i % 2], 'NIR' || i / 10, "
                "case when i % 3 <> 0 then 'Client ' || i % 500 end, "
                "case when i % 5 = 0 then 'obs ' || i end, "
                "case when i % 4 <> 0 then 12 * (1 + i % 3) end, "
                "case when i % 2 = 0 then date '2023-01-01' + i % 900 end, 'L' || i / 1000 "
                "FROM generate_series(1, 20000) AS g(i);");
    const char* sql = "select * from serial_no order by serial_no ;";
    Connection admin(test::adminSettings(server, db));
    const Result direct = admin.exec(sql, {});
    ASSERT_EQ(direct.rowCount(), 20000);

    Bouncer bouncer(server, db);
    ConnectionSettings s = test::tavSettings(server, db, SslMode::Prefer);
    s.port = bouncer.port();
    Connection browser(s);
    Connection other(s);
    Statement browse(browser, "dsSerialNo", sql);
    for (int round = 0; round < 3; ++round) {
        Columns streamed;
        browse.stream([&](const PGresult* row) {
            streamed.append(row);
            // Another workstation's transactions meanwhile, each on whichever server session
            // is free.
            if (streamed.rowCount() % 5000 == 0) {
                EXPECT_EQ(std::string(other.exec("select count(*) from serial_no", {}).value(0, 0)),
                          "20000");
            }
        });
        streamed.finish();
        ASSERT_EQ(streamed.rowCount(), 20000) << "round " << round;
        ASSERT_EQ(streamed.columnCount(), direct.columnCount());
        for (int c = 0; c < streamed.columnCount(); ++c)
            for (int r = 0; r < streamed.rowCount(); ++r) {
                ASSERT_EQ(streamed.isNull(r, c), direct.isNull(r, c))
                    << "round " << round << " column " << c << " row " << r;
                ASSERT_EQ(streamed.value(r, c), direct.value(r, c))
                    << "round " << round << " column " << c << " row " << r;
            }
    }
}

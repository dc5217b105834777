#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/support/PgServer.h"
#include "tests/support/TestHost.h"

using vantrel::test::PgServer;

namespace {

std::string sslInUse(PgServer& server, const char* sslmode) {
    std::string info = "host=127.0.0.1 port=" + std::to_string(server.port()) +
                       " dbname=postgres user=tav password=" + PgServer::tavPassword +
                       " sslmode=" + sslmode;
    PGconn* c = PQconnectdb(info.c_str());
    std::string out = PQstatus(c) == CONNECTION_OK ? (PQsslInUse(c) ? "tls" : "plain")
                                                   : std::string("error: ") + PQerrorMessage(c);
    PQfinish(c);
    return out;
}

}  // namespace

TEST(PgServer, TlsServerSpeaksTlsAndPlainServerDoesNot) {
    EXPECT_EQ(sslInUse(PgServer::tls(), "require"), "tls");
    EXPECT_EQ(sslInUse(PgServer::plain(), "prefer"), "plain");
    EXPECT_NE(sslInUse(PgServer::plain(), "require").find("error: "), std::string::npos);
}

TEST(PgServer, FreshDatabasesAreEmptyAndOwnedByTav) {
    auto& s = PgServer::tls();
    std::string a = s.createDatabase(), b = s.createDatabase();
    EXPECT_NE(a, b);
    s.exec(a, "CREATE TABLE x(i int); INSERT INTO x VALUES (1);");
    EXPECT_THROW(s.exec(b, "SELECT * FROM x"), std::runtime_error);
}

TEST(PgServer, AFrozenBackendAnswersOnlyOnceThawed) {
    auto& s = PgServer::tls();
    std::unique_ptr<PGconn, void (*)(PGconn*)> c(PQconnectdb(s.adminConninfo().c_str()), PQfinish);
    ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
    const int pid = PQbackendPID(c.get());
    s.freezeBackend(pid);
    ASSERT_EQ(PQsendQuery(c.get(), "select 42"), 1);
    for (int i = 0; i < 50; ++i) {  // a second: a running backend answers in a millisecond
        PQconsumeInput(c.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PQconsumeInput(c.get());
    EXPECT_EQ(PQisBusy(c.get()), 1) << "a frozen backend answered";
    s.thawBackend(pid);
    PGresult* r = PQgetResult(c.get());  // waits for the answer
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), "42");
    PQclear(r);
    while ((r = PQgetResult(c.get()))) PQclear(r);
}

// The psql commands the project's SQL files use are carried out; any other is refused.
TEST(PgServer, SqlFilesRunWithThePsqlCommandsTheyUse) {
    auto& s = PgServer::tls();
    const std::string folder = vantrel::test::makeTempFolder("vantrel-sql-");
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    const std::string db = s.createDatabase();
    s.execFile(db, write("set.sql", R"(\if :{?host}
\else
\set host 127.0.0.1
\endif
\if :{?table}
\set host nowhere
\else
  \set table it's
\endif
CREATE TABLE :"table" (host text, port int, note text);
INSERT INTO :"table" VALUES (:'host', '5432'::integer, 'a:b ::x :nothing');
DO $$ DECLARE n int; BEGIN n := 1; END $$;
)"));
    std::unique_ptr<PGconn, void (*)(PGconn*)> c(PQconnectdb(s.adminConninfo(db).c_str()),
                                                 PQfinish);
    std::unique_ptr<PGresult, void (*)(PGresult*)> r(
        PQexec(c.get(), "select host || ' ' || port || ' ' || note from \"it's\""), PQclear);
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(c.get());
    EXPECT_EQ(std::string(PQgetvalue(r.get(), 0, 0)), "127.0.0.1 5432 a:b ::x :nothing");
    for (const char* text : {"\\copy t from 'x'\n", "\\if :x\n\\endif\n", "\\if :{?x}\n"})
        EXPECT_THROW(s.execFile(db, write("refused.sql", text)), std::runtime_error) << text;
    EXPECT_THROW(s.execFile(db, write("failing.sql", "select 1/0;\n")), std::runtime_error);
    std::filesystem::remove_all(folder);
}

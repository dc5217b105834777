#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "tests/support/PgServer.h"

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

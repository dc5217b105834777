#pragma once

#include <functional>
#include <string>

#include "common/Error.h"
#include "data/pg/Connection.h"
#include "data/pg/Statement.h"
#include "tests/support/PgServer.h"

namespace vantrel::test {

// Settings for the tav role on a test server's database.
inline pg::ConnectionSettings tavSettings(const PgServer& server, const std::string& db,
                                          pg::SslMode mode = pg::SslMode::Require) {
    pg::ConnectionSettings s;
    s.host = server.host();
    s.port = server.port();
    s.database = db;
    s.user = "tav";
    s.password = PgServer::tavPassword;
    s.sslMode = mode;
    return s;
}

// Settings for the superuser (trusted from loopback).
inline pg::ConnectionSettings adminSettings(const PgServer& server, const std::string& db) {
    pg::ConnectionSettings s = tavSettings(server, db, pg::SslMode::Prefer);
    s.user = "postgres";
    s.password.clear();
    return s;
}

// Number of server sessions of the tav role in db, as the superuser sees them.
inline int tavSessions(const PgServer& server, const std::string& db) {
    pg::Connection admin(adminSettings(server, "postgres"));
    pg::Statement count(
        admin, "count",
        "select count(*) from pg_stat_activity where usename = 'tav' and datname = :db");
    count.setParam("db", db);
    count.open();
    return std::stoi(count.fieldText("count"));
}

// The message of the vantrel::Error f throws, or "(no error)".
inline std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace vantrel::test

#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/BuiltInSettings.h"
#include "tests/data/TestDb.h"
#include "tests/support/PgServer.h"
#include "tests/support/TestHost.h"

namespace vantrel::test {

// SQL text literal.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

inline std::string sqlFile(const char* name) {
    return std::string(VANTREL_SOURCE_DIR) + "/data/sql/" + name;
}

// The program's built-in values pointing at a test server (directory and default company
// server alike).
inline BuiltInSettings builtInFor(const PgServer& server) {
    BuiltInSettings s;
    s.directoryHost = server.host();
    s.directoryPort = server.port();
    s.companyHost = server.host();
    s.password = PgServer::tavPassword;
    return s;
}

// A fresh directory database (data/sql/directory.sql).
inline std::string createDirectory(const PgServer& server) {
    const std::string db = server.createDatabase("dir");
    server.execFile(db, sqlFile("directory.sql"));
    return db;
}

// Registers a company in the directory. port: std::nullopt stores NULL.
inline void registerCompany(const PgServer& directory, const std::string& directoryDb,
                            const std::string& name, const PgServer& server, const std::string& db,
                            const std::optional<std::string>& pwHashType = std::nullopt,
                            std::optional<int> port = 0) {
    const std::optional<int> storedPort =
        port && *port == 0 ? std::optional<int>(server.port()) : port;
    directory.exec(directoryDb,
                   "insert into m_firma (nume_firma, ip, port, db_name, activ, m_site, "
                   "pw_hash_type) values (" +
                       quoted(name) + ", " + quoted(server.host()) + ", " +
                       (storedPort ? std::to_string(*storedPort) : "null") + ", " + quoted(db) +
                       ", true, false, " + (pwHashType ? quoted(*pwHashType) : "null") + ");");
}

// A fresh company database (data/sql/company.sql) where the application `application` is
// enabled and these users exist:
//   ana   password "ana123" stored as its SHA-256 digest, role "admin", work point "Sediu"
//   dan   password "dan123" stored as typed, role "operator", work point "Depozit"
//   ion   password "ion123" stored as typed, not enabled for the application
//   " sp " password " pw " stored as typed (spaces are part of both)
//   "ştefan" password "parolă " stored as its digest
// and the particulars row has jas_ip "10.0.0.5:8080".
inline std::string createCompany(const PgServer& server, const std::string& application) {
    const std::string db = server.createDatabase("co");
    server.execFile(db, sqlFile("company.sql"));
    server.exec(
        db,
        "insert into emitent (emitent, operator_parola, eu_punct_lucru) values "
        "('ana', encode(sha256(convert_to('ana123', 'UTF8')), 'hex'), 'Sediu'), "
        "('dan', 'dan123', 'Depozit'), ('ion', 'ion123', 'Depozit'), (' sp ', ' pw ', 'Sp'), "
        "('\xc5\x9f"
        "tefan', encode(sha256(convert_to('parol\xc4\x83 ', 'UTF8')), 'hex'), 'Cluj');"
        "insert into aplicatie_mob (aplicatie_mob, activ) values (upper(" +
            quoted(application) +
            "), true), "
            "('Alta', true);"
            "insert into aplicatie_mob_emitent (aplicatie_mob, emitent, rol) values "
            "(upper(" +
            quoted(application) + "), 'ana', 'admin'), (upper(" + quoted(application) +
            "), 'dan', 'operator'), (upper(" + quoted(application) +
            "), ' sp ', 'sp'), "
            "(upper(" +
            quoted(application) +
            "), '\xc5\x9f"
            "tefan', 'st'), ('Alta', 'ion', 'x');"
            "insert into eu (cod_cci, eu, data_incep_activitate, tara, localit, adresa, "
            "metoda_stoc, "
            "tip_contabilitate, data_denominare, norma, jas_ip) values ('RO1', 'Test SRL', "
            "date '2010-03-01', 'RO', 'Brasov', 'Str. Lunga 10', 'FIFO', 'partida dubla', "
            "date '2005-07-01', 8, '10.0.0.5:8080');");
    return db;
}

// The first value of a query run as the superuser in db.
inline std::string adminValue(const PgServer& server, const std::string& db,
                              const std::string& sql) {
    pg::Connection admin(adminSettings(server, db));
    return std::string(admin.exec(sql, {}).value(0, 0));
}

// Makes the server ask the role tav for its password in clear (pg_hba.conf method "password")
// when it connects over TLS to db, and waits until the server has read the rule again.
inline void askForCleartextPassword(const PgServer& server, const std::string& db) {
    const std::string path = adminValue(server, "postgres", "select current_setting('hba_file')");
    const std::string rules =
        adminValue(server, "postgres", "select pg_read_file(" + quoted(path) + ")");
    std::string lines = quoted("hostssl " + db + " tav 127.0.0.1/32 password");
    for (std::size_t start = 0; start < rules.size();) {
        std::size_t end = rules.find('\n', start);
        if (end == std::string::npos) end = rules.size();
        if (end > start) lines += ", " + quoted(rules.substr(start, end - start));
        start = end + 1;
    }
    const std::string loaded = adminValue(server, "postgres", "select pg_conf_load_time()::text");
    server.exec("postgres", "COPY (SELECT rule FROM unnest(ARRAY[" + lines +
                                "]) WITH ORDINALITY AS r(rule, n) ORDER BY n) TO " + quoted(path) +
                                "; SELECT pg_reload_conf();");
    // A new session sees the new load time once the server has read its files again.
    for (int i = 0; i < 500; ++i) {
        if (adminValue(server, "postgres", "select pg_conf_load_time()::text") != loaded) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw Error("the server did not read pg_hba.conf again");
}

// Sessions the server has established in db so far: those that authenticated.
inline int authenticatedSessions(const PgServer& server, const std::string& db) {
    return std::stoi(adminValue(
        server, "postgres", "select sessions from pg_stat_database where datname = " + quoted(db)));
}

// Points the application-data folder at a temporary folder for the life of this object (see
// AppDataFolderOverride).
class TemporaryConfigHome {
  public:
    QString path() const { return dir_.path(); }
    // As the program names it, with the platform's separators.
    QString loginFile() const { return QDir::toNativeSeparators(dir_.path() + "/TavDrusk.json"); }

  private:
    QTemporaryDir dir_;
    AppDataFolderOverride override_{dir_.path().toStdString()};
};

}  // namespace vantrel::test

// What the throwaway server does the same on every platform: everything goes through libpq as the
// superuser. Starting the server, or finding it, is the platform's (PgServer_posix.cpp,
// PgServer_windows.cpp).
#include "tests/support/PgServer.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tests/support/TestHost.h"

namespace vantrel::test {
namespace {

std::string quoteLiteral(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

std::string quoteIdentifier(const std::string& s) {
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Replaces :'name', :"name" and :name of the variables set, as psql does; everything else (casts,
// ":=", a colon in a string) stays as it is.
std::string substitute(const std::string& line, const std::map<std::string, std::string>& vars) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != ':' || (i > 0 && line[i - 1] == ':') ||
            (i + 1 < line.size() && line[i + 1] == ':')) {
            out += line[i++];
            continue;
        }
        const char quote = i + 1 < line.size() ? line[i + 1] : 0;
        const std::size_t from = i + (quote == '\'' || quote == '"' ? 2 : 1);
        std::size_t end = from;
        while (end < line.size() && isNameChar(line[end])) ++end;
        const auto found = vars.find(line.substr(from, end - from));
        const bool closed =
            quote != '\'' && quote != '"' ? true : end < line.size() && line[end] == quote;
        if (end == from || found == vars.end() || !closed) {
            out += line[i++];
            continue;
        }
        if (quote == '\'')
            out += quoteLiteral(found->second);
        else if (quote == '"')
            out += quoteIdentifier(found->second);
        else
            out += found->second;
        i = quote == '\'' || quote == '"' ? end + 1 : end;
    }
    return out;
}

// Unique among the programs that share a server: the process id with the time it was first
// asked for, as a process id can come again (Wine gives its processes small ones).
const std::string& uniqueTag() {
    static const std::string tag =
        std::to_string(processId()) + "_" +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count() %
                       1000000000);
    return tag;
}

std::atomic<int> counter{0};

// The SQL of a file with its psql commands carried out.
std::string sqlOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::string, std::string> vars;
    std::vector<bool> taken;  // for every \if open: whether its branch now in force is taken
    const auto active = [&] {
        for (bool t : taken)
            if (!t) return false;
        return true;
    };
    std::string sql;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '\\') {
            if (active()) sql += substitute(line, vars) + "\n";
            continue;
        }
        std::istringstream words(line.substr(first + 1));
        std::string command, argument;
        words >> command;
        if (command == "if") {
            words >> argument;
            if (argument.size() < 5 || argument.compare(0, 3, ":{?") != 0 || argument.back() != '}')
                throw std::runtime_error(path + ":" + std::to_string(number) +
                                         ": only \\if :{?name} is understood");
            taken.push_back(vars.count(argument.substr(3, argument.size() - 4)) > 0);
        } else if (command == "else" && !taken.empty()) {
            taken.back() = !taken.back();
        } else if (command == "endif" && !taken.empty()) {
            taken.pop_back();
        } else if (command == "set") {
            std::string name, value;
            words >> name;
            std::getline(words >> std::ws, value);
            if (active()) vars[name] = value;
        } else {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": psql command \\" +
                                     command + " is not understood here");
        }
    }
    if (!taken.empty()) throw std::runtime_error(path + ": \\if without \\endif");
    return sql;
}

}  // namespace

PgServer& PgServer::tls() {
    static PgServer server(true);
    return server;
}

PgServer& PgServer::plain() {
    static PgServer server(false);
    return server;
}

void PgServer::createRoles() const {
    // Programs that share a server make it at the same time: the one that comes second finds it.
    exec("postgres",
         std::string("DO $$ BEGIN CREATE ROLE tav LOGIN CREATEDB PASSWORD ") +
             quoteLiteral(tavPassword) +
             "; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$;");
}

std::string PgServer::certificateFile() const {
    return tls_ ? localPath(dir_ + "/server.crt") : std::string();
}

std::string PgServer::adminConninfo(const std::string& db) const {
    return "host=" + host_ + " port=" + std::to_string(port_) + " user=postgres dbname=" + db +
           " sslmode=disable connect_timeout=10";
}

void PgServer::exec(const std::string& db, const std::string& sql) const {
    std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(adminConninfo(db).c_str()),
                                                    PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("admin connect: ") + PQerrorMessage(conn.get()));
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn.get(), sql.c_str()), PQclear);
    auto status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(std::string("admin exec: ") + PQerrorMessage(conn.get()));
}

std::string PgServer::createDatabase(const std::string& prefix) const {
    std::string name = prefix + "_" + uniqueTag() + "_" + std::to_string(++counter);
    exec("postgres", "CREATE DATABASE " + name + " OWNER tav ENCODING 'UTF8' TEMPLATE template0;");
    const std::lock_guard<std::mutex> lock(mutex_);
    databases_.push_back(name);
    return name;
}

void PgServer::execFile(const std::string& db, const std::string& path) const {
    try {
        exec(db, sqlOfFile(path));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

void PgServer::freezeBackend(int pid) const {
    // No rows: the program reads nothing and the server writes nothing to it.
    exec("postgres",
         "COPY (SELECT 1 WHERE false) TO PROGRAM 'kill -STOP " + std::to_string(pid) + "'");
}

void PgServer::thawBackend(int pid) const {
    exec("postgres",
         "COPY (SELECT 1 WHERE false) TO PROGRAM 'kill -CONT " + std::to_string(pid) + "'");
}

std::string PgServer::makeForeignCertificate() const {
    const std::string name = dir_ + "/foreign-" + uniqueTag() + "-" + std::to_string(++counter);
    exec("postgres", "COPY (SELECT 1 WHERE false) TO PROGRAM " +
                         quoteLiteral("openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
                                      "-subj /CN=localhost "
                                      "-addext subjectAltName=IP:127.0.0.1,DNS:localhost "
                                      "-keyout '" +
                                      name + ".key' -out '" + name + ".crt' >/dev/null 2>&1"));
    return localPath(name + ".crt");
}

}  // namespace vantrel::test

// The reference import function of data/sql/import.sql, called as the program calls it (role
// tav, one statement) on a company database made by company.sql and import.sql.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/PgServer.h"

using vantrel::test::PgServer;

namespace {

using PgConn = std::unique_ptr<PGconn, void (*)(PGconn*)>;
using PgResult = std::unique_ptr<PGresult, void (*)(PGresult*)>;

std::string sqlFile(const char* name) {
    return std::string(VANTREL_SOURCE_DIR) + "/data/sql/" + name;
}

// What one call gave: the returned row as "inserted|updated|skipped", or the error's primary
// message and SQLSTATE.
struct Outcome {
    std::string counts;
    std::string error;
    std::string sqlstate;
};

// The register as it stands before each case: two serial numbers brought in by other
// documents, with fields the import does not carry.
constexpr const char* kRegister = R"(
    TRUNCATE serial_no;
    INSERT INTO serial_no (serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, obs, lot)
    VALUES ('OLD1', 'ART-1', '2020-01-15', 'NIR', 'NIR-7', 'ana', 'verificat', 'L1'),
           ('OLD2', NULL, NULL, 'NIR', NULL, 'ana', NULL, NULL);)";

constexpr const char* kRegisterAsLoaded =
    "OLD1|ART-1|2020-01-15|NIR|NIR-7|ana|verificat|L1\n"
    "OLD2|||NIR||ana||";

class ImportFunctionTest : public ::testing::Test {
  protected:
    PgServer& server = PgServer::tls();
    std::string db = server.createDatabase("importfn");
    PgConn tav{nullptr, PQfinish};

    void SetUp() override {
        server.execFile(db, sqlFile("company.sql"));
        server.execFile(db, sqlFile("import.sql"));
        tav = connect("tav", PgServer::tavPassword);
        ASSERT_EQ(PQstatus(tav.get()), CONNECTION_OK) << PQerrorMessage(tav.get());
    }

    PgConn connect(const std::string& user, const std::string& password) const {
        const std::string conninfo = "host=" + server.host() +
                                     " port=" + std::to_string(server.port()) + " dbname=" + db +
                                     " user=" + user + " password=" + password +
                                     " sslmode=require connect_timeout=10"
                                     // a call that hangs fails the test instead
                                     " options='-c statement_timeout=60000'";
        return PgConn(PQconnectdb(conninfo.c_str()), PQfinish);
    }

    // Calls the function the way the import window does.
    Outcome import(const std::string& json, const std::string& user = "ion") const {
        const char* values[] = {user.c_str(), json.c_str()};
        PgResult r(PQexecParams(tav.get(), "SELECT * FROM o_import_serial_no_corvane($1, $2)", 2,
                                nullptr, values, nullptr, nullptr, 0),
                   PQclear);
        Outcome out;
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
            const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
            out.error = primary ? primary : PQerrorMessage(tav.get());
            out.sqlstate = state ? state : "";
            return out;
        }
        if (PQntuples(r.get()) != 1 || PQnfields(r.get()) != 3) {
            out.error = "(not one row of three columns)";
            return out;
        }
        out.counts = std::string(PQgetvalue(r.get(), 0, 0)) + "|" + PQgetvalue(r.get(), 0, 1) +
                     "|" + PQgetvalue(r.get(), 0, 2);
        return out;
    }

    // Rows of a query as the superuser, "|" between columns and "\n" between rows.
    std::string query(const std::string& sql) const {
        PgConn admin(PQconnectdb(server.adminConninfo(db).c_str()), PQfinish);
        PgResult r(PQexec(admin.get(), sql.c_str()), PQclear);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return PQerrorMessage(admin.get());
        std::string out;
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            if (row) out += "\n";
            for (int col = 0; col < PQnfields(r.get()); ++col)
                out += (col ? "|" : "") + std::string(PQgetvalue(r.get(), row, col));
        }
        return out;
    }

    std::string registerRows() const {
        return query(
            "SELECT serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i, obs, lot "
            "FROM serial_no ORDER BY serial_no");
    }
};

// One object of the payload.
std::string row(const std::string& serial, const std::string& codArt = "",
                const std::string& dataDoc = "", const std::string& nrDoc = "") {
    return R"({"serial_no":")" + serial + R"(","cod_art":")" + codArt + R"(","data_doc":")" +
           dataDoc + R"(","nr_doc":")" + nrDoc + "\"}";
}

std::string array(const std::vector<std::string>& rows) {
    std::string out = "[";
    for (const std::string& r : rows) out += (out.size() > 1 ? "," : "") + r;
    return out + "]";
}

const std::string kBlank = row("", "", "", "");

TEST_F(ImportFunctionTest, WritesTheRowsItTakesAndCountsThem) {
    struct Case {
        const char* what;
        std::string json;
        const char* counts;  // inserted|updated|skipped
        std::string rows;    // the register afterwards
    };
    const Case cases[] = {
        {"new serial numbers, blank texts stored as NULL, the serial number trimmed",
         array({row("SN1", "ART-9", "05.03.2024", "CV-1"), row(" SN2 ", "", "", "CV-2")}), "2|0|0",
         std::string(kRegisterAsLoaded) + "\nSN1|ART-9|2024-03-05|IMPORT|CV-1|ion|Import Corvane|"
                                          "\nSN2|||IMPORT|CV-2|ion|Import Corvane|"},
        {"blank rows, spacers and formatted rows below the data, are skipped and counted",
         array({kBlank, row("SN1", "A", "", ""), row("  ", " ", "", "  "), kBlank, kBlank}),
         "1|0|4", std::string(kRegisterAsLoaded) + "\nSN1|A||IMPORT||ion|Import Corvane|"},
        {"a re-import of blank texts keeps every stored value", array({row("OLD1"), row("OLD2")}),
         "0|2|0", kRegisterAsLoaded},
        {"a re-import updates the fields it carries and keeps the others",
         array({row("OLD1", "ART-2", "31.12.2024", "CV-9"), row("OLD2", "", "2.1.2025", "")}),
         "0|2|0",
         "OLD1|ART-2|2024-12-31|NIR|CV-9|ana|verificat|L1\n"
         "OLD2||2025-01-02|NIR||ana||"},
        {"inserts and updates in one call", array({row("OLD2", "ART-3"), kBlank, row("SN1")}),
         "1|1|1",
         "OLD1|ART-1|2020-01-15|NIR|NIR-7|ana|verificat|L1\n"
         "OLD2|ART-3||NIR||ana||\n"
         "SN1|||IMPORT||ion|Import Corvane|"},
        {"an empty sheet", "[]", "0|0|0", kRegisterAsLoaded},
        {"16-digit serial numbers held as text, and texts that only look like exponents",
         array({row("8690123456789012"), row("1E5"), row("SN1E15"), row("1.5e15")}), "4|0|0",
         "1.5e15|||IMPORT||ion|Import Corvane|\n"
         "1E5|||IMPORT||ion|Import Corvane|\n"
         "8690123456789012|||IMPORT||ion|Import Corvane|\n" +
             std::string(kRegisterAsLoaded) + "\nSN1E15|||IMPORT||ion|Import Corvane|"},
    };
    for (const Case& c : cases) {
        server.exec(db, kRegister);
        const Outcome got = import(c.json);
        EXPECT_EQ(got.error, "") << c.what;
        EXPECT_EQ(got.counts, c.counts) << c.what;
        EXPECT_EQ(registerRows(), c.rows) << c.what;
    }
}

TEST_F(ImportFunctionTest, RefusesTheWholeCallNamingTheSheetRow) {
    const std::string good = row("SN1", "A", "05.03.2024", "1");
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {array({good, row("8,69012345678901E15", "A")}),
         "Randul 3: serial_no '8,69012345678901E15' este un numar scris in notatie stiintifica, "
         "din care s-au pierdut cifre; in fisierul excel coloana serial_no trebuie sa fie de tip "
         "text"},
        {array({good, kBlank, row("1.23456789012345E18")}),
         "Randul 4: serial_no '1.23456789012345E18' este un numar scris in notatie stiintifica, "
         "din care s-au pierdut cifre; in fisierul excel coloana serial_no trebuie sa fie de tip "
         "text"},
        {array({row("1E15")}),
         "Randul 2: serial_no '1E15' este un numar scris in notatie "
         "stiintifica, din care s-au pierdut cifre; in fisierul excel "
         "coloana serial_no trebuie sa fie de tip text"},
        {array({good, row("SN2"), row("SN3"), row(" SN1")}),
         "Randul 5: serial_no 'SN1' apare si in randul 2"},
        {array({row("OLD1"), row("SN2"), row("OLD1", "B")}),
         "Randul 4: serial_no 'OLD1' apare si in randul 2"},
        {array({good, row("SN2"), row("SN4", "A", "31.02.2024")}),
         "Randul 4: data_doc invalida '31.02.2024'"},
        // Every row at fault is named, a line each, in sheet order.
        {array({good, row("SN2", "", "31.04.2024"), good}),
         "Randul 3: data_doc invalida '31.04.2024'\nRandul 4: serial_no 'SN1' apare si in randul "
         "2"},
        {array({good, good, row("SN2", "", "31.04.2024")}),
         "Randul 3: serial_no 'SN1' apare si in randul 2\nRandul 4: data_doc invalida "
         "'31.04.2024'"},
        {array({good, row("SN2"), good, row(std::string(51, 's'))}),
         "Randul 4: serial_no 'SN1' apare si in randul 2\nRandul 5: serial_no are 51 caractere, "
         "registrul primeste cel mult 50"},
        {array({good, row("SN2", std::string(60, 'a')), row("SN2")}),
         "Randul 3: cod_art are 60 caractere, registrul primeste cel mult 50\nRandul 4: serial_no "
         "'SN2' apare si in randul 3"},
        {array({good, row("SN4", "A", "30.02.2024 10:00")}),
         "Randul 3: data_doc invalida '30.02.2024 10:00'"},
        {array({good, row("SN4", "A", "00.01.2024")}), "Randul 3: data_doc invalida '00.01.2024'"},
        {array({good, row("SN4", "A", "marti")}), "Randul 3: data_doc invalida 'marti'"},
        {array({good, row("  ", "A")}), "Randul 3: serial_no lipseste"},
        {array({good, R"({"serial_no":"SN2","cod_art":"A","data_doc":"","nr_doc":1})"}),
         "Randul 3: lipseste textul pentru nr_doc"},
        {array({good, R"({"serial_no":"SN2","cod_art":"A","data_doc":""})"}),
         "Randul 3: lipseste textul pentru nr_doc"},
        {array({good, R"({"serial_no":null,"cod_art":"","data_doc":"","nr_doc":""})"}),
         "Randul 3: lipseste textul pentru serial_no"},
        {array({good, R"(["SN2"])"}), "Randul 3: se astepta un obiect"},
        {array({good, row("SN2", "A", "", std::string(40, 'n'))}),
         "Randul 3: nr_doc are 40 caractere, registrul primeste cel mult 30"},
        {array({good, row(std::string(51, 's'))}),
         "Randul 3: serial_no are 51 caractere, registrul primeste cel mult 50"},
        {"{}", "JSON invalid: se astepta o lista de obiecte"},
        {"[{", "JSON invalid: invalid input syntax for type json"},
    };
    for (const Case& c : cases) {
        server.exec(db, kRegister);
        const Outcome got = import(c.json);
        EXPECT_EQ(got.error, c.message) << c.json;
        EXPECT_EQ(got.sqlstate, "P0001") << c.json;
        EXPECT_EQ(registerRows(), kRegisterAsLoaded) << c.json;
    }
}

TEST_F(ImportFunctionTest, NamesEveryRefusedRowUpToFiftyInOneMessage) {
    // Four serial numbers typed as numbers among 200 good rows: one round of corrections.
    std::vector<std::string> rows;
    for (int r = 2; r <= 201; ++r)
        rows.push_back(r == 2 || r == 71 || r == 106 || r == 191
                           ? row("1," + std::to_string(r) + "2345678901E15", "A")
                           : row("SN" + std::to_string(r), "A", "05.03.2024"));
    std::string wanted;
    for (int r : {2, 71, 106, 191})
        wanted += (wanted.empty() ? "" : "\n") + std::string("Randul ") + std::to_string(r) +
                  ": serial_no '1," + std::to_string(r) +
                  "2345678901E15' este un numar scris in notatie stiintifica, din care s-au "
                  "pierdut cifre; in fisierul excel coloana serial_no trebuie sa fie de tip text";
    server.exec(db, kRegister);
    Outcome got = import(array(rows));
    EXPECT_EQ(got.error, wanted);
    EXPECT_EQ(got.sqlstate, "P0001");
    EXPECT_EQ(registerRows(), kRegisterAsLoaded);

    // Past fifty, the count of the others.
    rows.clear();
    for (int r = 2; r <= 81; ++r) rows.push_back(row("SN" + std::to_string(r), "A", "marti"));
    got = import(array(rows));
    std::size_t lines = 0;
    for (char c : got.error) lines += c == '\n';
    EXPECT_EQ(lines, 50u);
    EXPECT_EQ(got.error.substr(0, got.error.find('\n')), "Randul 2: data_doc invalida 'marti'");
    EXPECT_NE(got.error.find("\nRandul 51: data_doc invalida 'marti'\n... si inca 30"),
              std::string::npos)
        << got.error;
    EXPECT_EQ(got.error.substr(got.error.rfind('\n') + 1), "... si inca 30");
}

TEST_F(ImportFunctionTest, OtherErrorsPassWithTheServersOwnMessage) {
    // Failures the import does not expect are not blamed on a row: a rule of the register the
    // function does not know, and errors raised while the rows are written.
    struct Case {
        const char* setup;
        const char* message;
        const char* sqlstate;
        const char* undo = "DROP TRIGGER fail ON serial_no; DROP FUNCTION fail();";
    };
    const Case cases[] = {
        {"ALTER TABLE serial_no ADD CONSTRAINT articol_cunoscut CHECK (articol <> 'X');",
         "new row for relation \"serial_no\" violates check constraint \"articol_cunoscut\"",
         "23514", "ALTER TABLE serial_no DROP CONSTRAINT articol_cunoscut;"},
        {R"(CREATE FUNCTION fail() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN RAISE EXCEPTION 'deadlock detected' USING ERRCODE = 'deadlock_detected'; END $$;
            CREATE TRIGGER fail BEFORE INSERT ON serial_no FOR EACH ROW EXECUTE FUNCTION fail();)",
         "deadlock detected", "40P01"},
        {R"(CREATE FUNCTION fail() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN RAISE EXCEPTION 'disk full' USING ERRCODE = 'disk_full'; END $$;
            CREATE TRIGGER fail BEFORE INSERT ON serial_no FOR EACH ROW EXECUTE FUNCTION fail();)",
         "disk full", "53100"},
        // An invalid value the checks do not know of: the statement's own error stands.
        {R"(CREATE FUNCTION fail() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN RETURN NEW.serial_no::integer / 0; END $$;
            CREATE TRIGGER fail BEFORE INSERT ON serial_no FOR EACH ROW EXECUTE FUNCTION fail();)",
         "division by zero", "22012"},
    };
    for (const Case& c : cases) {
        server.exec(db, kRegister);
        server.exec(db, c.setup);
        const Outcome got = import(array({row("1", "X"), row("2", "X")}));
        server.exec(db, c.undo);
        EXPECT_EQ(got.error, c.message) << c.setup;
        EXPECT_EQ(got.sqlstate, c.sqlstate) << c.setup;
        EXPECT_EQ(registerRows(), kRegisterAsLoaded) << c.setup;
    }
}

TEST_F(ImportFunctionTest, WaitsAFewSecondsForLockedRowsThenSaysSo) {
    server.exec(db, kRegister);
    PgConn holder(PQconnectdb(server.adminConninfo(db).c_str()), PQfinish);
    ASSERT_EQ(PQstatus(holder.get()), CONNECTION_OK) << PQerrorMessage(holder.get());
    const char* locks[] = {
        "BEGIN; UPDATE serial_no SET obs = 'in lucru' WHERE serial_no = 'OLD2';",
        "BEGIN; LOCK TABLE serial_no IN EXCLUSIVE MODE;",
    };
    for (const char* lock : locks) {
        PgResult(PQexec(holder.get(), lock), PQclear);
        const auto start = std::chrono::steady_clock::now();
        const Outcome got = import(array({row("SN1"), row("OLD2", "A")}));
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PgResult(PQexec(holder.get(), "ROLLBACK;"), PQclear);
        EXPECT_EQ(got.error,
                  "Registrul serial_no are randuri blocate de o alta operatie de mai mult de 5 "
                  "secunde; nu s-a importat nimic, incercati din nou")
            << lock;
        EXPECT_EQ(got.sqlstate, "55P03") << lock;
        EXPECT_GE(waited, 4.5) << lock;
        EXPECT_LT(waited, 30) << lock;
        EXPECT_EQ(registerRows(), kRegisterAsLoaded) << lock;
    }
    // Once the lock is gone the same call goes through, and the session keeps its own
    // lock_timeout: the function's lasts only while it runs.
    EXPECT_EQ(import(array({row("SN1"), row("OLD2", "A")})).counts, "1|1|0");
    PgResult r(PQexec(tav.get(), "SHOW lock_timeout"), PQclear);
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "0");
    PgResult inTransaction(
        PQexec(tav.get(),
               "BEGIN; SELECT * FROM o_import_serial_no_corvane('ion', '[]'); SHOW lock_timeout;"),
        PQclear);
    EXPECT_STREQ(PQgetvalue(inTransaction.get(), 0, 0), "0");
    PgResult(PQexec(tav.get(), "ROLLBACK;"), PQclear);
}

TEST_F(ImportFunctionTest, ReadsTheWorkstationDateFormats) {
    struct Case {
        const char* text;
        const char* date;  // empty: rejected
    };
    const Case cases[] = {
        {"05.03.2024", "2024-03-05"},
        {"5/3/2024", "2024-03-05"},
        {"05-03-2024", "2024-03-05"},
        {"2024-03-05", "2024-03-05"},
        {"29.02.2024", "2024-02-29"},
        {"05.03.24", "2024-03-05"},
        {"05.03.2024 13:45:00", "2024-03-05"},
        {"2024-03-05T08:00", "2024-03-05"},
        {"3/5/2024 1:05 PM", "2024-05-03"},
        {"29.02.2023", ""},
        {"32.01.2024", ""},
        {"05.13.2024", ""},
        {"05.03-2024", ""},
        {"abc", ""},
        {"45356", ""},
        {"00.01.2024", ""},
        {"31.04.2024", ""},
        {"29.02.2000", "2000-02-29"},
        {"29.02.1900", ""},
        {"31.12.0000", ""},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.text};
        PgResult r(PQexecParams(tav.get(), "SELECT o_import_data_doc($1)", 1, nullptr, values,
                                nullptr, nullptr, 0),
                   PQclear);
        ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(tav.get());
        EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), c.date) << c.text;

        // The import reads the same way, through its quick path or not.
        server.exec(db, kRegister);
        const Outcome got = import(array({row("SN1", "", c.text)}));
        if (*c.date) {
            EXPECT_EQ(got.counts, "1|0|0") << c.text << ": " << got.error;
            EXPECT_EQ(query("SELECT data_doc_i FROM serial_no WHERE serial_no = 'SN1'"), c.date)
                << c.text;
        } else {
            EXPECT_EQ(got.error, std::string("Randul 2: data_doc invalida '") + c.text + "'")
                << c.text;
        }
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <functional>

#include "common/platform/Files.h"
#include "data/u_dmCon.h"
#include "tests/data/TestDb.h"

using namespace vantrel;
using vantrel::test::messageOf;
using vantrel::test::PgServer;
using vantrel::test::tavSettings;

namespace {

std::string sqlFile(const char* name) {
    return std::string(VANTREL_SOURCE_DIR) + "/data/sql/" + name;
}

// A directory database and a company database loaded from data/sql with the demo data, and a
// data module pointed at them the way the sign-in points it.
class DmConTest : public ::testing::Test {
  protected:
    PgServer& server = PgServer::tls();
    std::string directoryDb = server.createDatabase("dir");
    std::string companyDb = server.createDatabase("company");
    TdmCon dm{BuiltInSettings{server.host(), server.port(), server.host(), PgServer::tavPassword}};
    pg::Statement dsTavMobil{dm.conTavMob, "dsTavMobil", TdmCon::tavMobilSql(),
                             TdmCon::tavMobilColumns()};

    void SetUp() override {
        server.execFile(directoryDb, sqlFile("directory.sql"));
        server.execFile(directoryDb, sqlFile("demo-directory.sql"));
        for (const char* file : {"company.sql", "import.sql", "demo.sql"})
            server.execFile(companyDb, sqlFile(file));
        dm.conTavMob.setDatabase(directoryDb);  // the built-in name is tav_mob
        dm.conTav.setPort(server.port());
        dm.conTav.setDatabase(companyDb);
        dm.conTav.setSslMode(pg::SslMode::Prefer);
    }

    std::string sha256Hex(const std::string& text) {
        pg::Statement s(dm.conTav, "digest",
                        "select encode(sha256(convert_to(:p, 'UTF8')), 'hex') as h");
        s.setParam("p", text);
        s.open();
        return s.fieldText("h");
    }

    std::string query(const std::string& sql) {
        pg::Connection admin(vantrel::test::adminSettings(server, companyDb));
        pg::Statement s(admin, "q", sql);
        s.open();
        std::string out;
        for (int r = 0; r < s.rowCount(); ++r) {
            if (r) out += "\n";
            for (int c = 0; c < s.result().columnCount(); ++c)
                out += (c ? "|" : "") + std::string(s.result().value(r, c));
        }
        return out;
    }

    // Calls the import the way the import window does.
    void import(const std::string& user, const std::string& json) {
        pg::Statement call(dm.conTav, "o_import_serial_no_corvane",
                           "SELECT * FROM o_import_serial_no_corvane(:pemitent, :pjson)");
        call.setParam("pEmitent", user);
        call.setParam("pJson", json);
        call.execute();
    }
};

TEST(DmCon, StartsWithBuiltInSettingsAndConnectsNothing) {
    TdmCon dm(BuiltInSettings{"dir.example", 6543, "company.example", "pw"});
    EXPECT_EQ(dm.conTav.settings(), (pg::ConnectionSettings{"company.example", 5432, "tav1", "tav",
                                                            "pw", pg::SslMode::Require}));
    EXPECT_TRUE(dm.conTav.disconnectedMode());
    EXPECT_EQ(dm.conTavMob.settings(), (pg::ConnectionSettings{"dir.example", 6543, "tav_mob",
                                                               "tav", "pw", pg::SslMode::Require}));
    EXPECT_FALSE(dm.conTavMob.disconnectedMode());
    EXPECT_FALSE(dm.conTav.isConnected());
    EXPECT_FALSE(dm.conTavMob.isConnected());
    for (const pg::Statement* s :
         {&dm.dsEmitent, &dm.dsAplicatieMob, &dm.dsAplicatieMobEmitent, &dm.dsEu})
        EXPECT_FALSE(s->isOpen()) << s->name();
    EXPECT_EQ(dm.dsEmitent.declaredColumns().size(), 65u);
    EXPECT_EQ(dm.dsAplicatieMob.declaredColumns().size(), 3u);
    EXPECT_EQ(dm.dsAplicatieMobEmitent.declaredColumns().size(), 3u);
    EXPECT_EQ(dm.dsEu.declaredColumns().size(), 117u);
    EXPECT_EQ(TdmCon::tavMobilColumns().size(), 7u);
    for (const std::string* f : {&dm.glNumeFirma, &dm.glUser, &dm.glUserPass, &dm.glDataBase,
                                 &dm.glUserRol, &dm.glEuPL, &dm.glJasIP, &dm.glJasProtocol})
        EXPECT_TRUE(f->empty());
    EXPECT_EQ(dm.GridTableViewStyleSheetDevExpress.caption, "DevExpress");

    EXPECT_EQ(dm.field("dsEmitenteu_punct_lucru").column->length, 50);
    EXPECT_EQ(dm.field("dsAplicatieMobEmitentrol").statement, &dm.dsAplicatieMobEmitent);
    EXPECT_EQ(dm.field("dsEujas_ip").column->type, pg::ColumnType::Memo);
    EXPECT_THROW(dm.field("dsEunope"), Error);
}

TEST(DmCon, TlsOfBothConnectionsAsBuilt) {
    using pg::SslMode;
    struct Case {
        std::string rootCertificate;
        SslMode directory, company;
        SslMode companyBeforeSignIn;
    } cases[] = {
        {"", SslMode::Require, SslMode::Prefer, SslMode::Require},  // the defaults
        {"/usr/share/vantrel/root.crt", SslMode::VerifyFull, SslMode::Prefer, SslMode::Require},
        {"/usr/share/vantrel/root.crt", SslMode::VerifyFull, SslMode::Require, SslMode::Require},
        {"/usr/share/vantrel/root.crt", SslMode::VerifyFull, SslMode::VerifyFull,
         SslMode::VerifyFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootCertificate + " " + std::to_string(static_cast<int>(c.company)));
        BuiltInSettings builtIn{"dir.example", 6543, "company.example", "pw"};
        builtIn.rootCertificate = c.rootCertificate;
        builtIn.directorySsl = c.directory;
        builtIn.companySsl = c.company;
        TdmCon dm(builtIn);
        EXPECT_EQ(dm.directorySsl, c.directory);
        EXPECT_EQ(dm.companySsl, c.company);
        EXPECT_EQ(dm.conTavMob.settings().sslMode, c.directory);
        EXPECT_EQ(dm.conTavMob.settings().channelBinding, c.directory == SslMode::VerifyFull);
        EXPECT_EQ(dm.conTavMob.settings().rootCertificate, c.rootCertificate);
        EXPECT_EQ(dm.conTav.settings().sslMode, c.companyBeforeSignIn);
        EXPECT_EQ(dm.conTav.settings().channelBinding, c.company == SslMode::VerifyFull);
    }
    // The program as installed reads the root certificate where the package puts it.
    const BuiltInSettings installed =
        BuiltInSettings::compiled(BuiltInSettings::Location::Installed);
    EXPECT_TRUE(installed.rootCertificate.empty() ||
                installed.rootCertificate == "/usr/share/vantrel/root.crt" ||
                installed.rootCertificate == platform::programFolder() + "/root.crt")
        << installed.rootCertificate;
}

TEST_F(DmConTest, TheSignInStatementsOpenAgainstTheServerObjects) {
    dsTavMobil.setParam("pNumeFirma", "DEMO");
    dsTavMobil.open();
    ASSERT_EQ(dsTavMobil.rowCount(), 1);
    EXPECT_EQ(dsTavMobil.fieldText("pw_hash_type"), "HashSHA2");
    EXPECT_EQ(dsTavMobil.fieldText("db_name"), "tav1");  // demo-directory.sql defaults
    EXPECT_EQ(dsTavMobil.fieldText("ip"), "127.0.0.1");
    EXPECT_EQ(dsTavMobil.fieldText("port"), "5432");
    EXPECT_TRUE(dm.conTavMob.isConnected());  // the directory connection stays connected

    dm.dsEmitent.setParam("pEmitent", "ana");
    dm.dsEmitent.setParam("pP", sha256Hex("ana123"));
    dm.dsEmitent.open();
    ASSERT_EQ(dm.dsEmitent.rowCount(), 1);
    EXPECT_EQ(dm.field("dsEmitenteu_punct_lucru").text(), "Sediu");
    dm.dsEmitent.setParam("pEmitent", "dan");
    dm.dsEmitent.setParam("pP", "dan123");
    dm.dsEmitent.refresh();
    EXPECT_EQ(dm.dsEmitent.rowCount(), 1);

    dm.dsAplicatieMob.setParam("pAplicatieMob", "VANTREL");
    dm.dsAplicatieMob.open();
    EXPECT_EQ(dm.dsAplicatieMob.rowCount(), 1);

    dm.dsAplicatieMobEmitent.setParam("pEmitent", "dan");
    dm.dsAplicatieMobEmitent.setParam("pAplicatieMob", "Vantrel");
    dm.dsAplicatieMobEmitent.open();
    EXPECT_EQ(dm.field("dsAplicatieMobEmitentrol").text(), "operator");

    dm.dsEu.open();
    EXPECT_EQ(dm.field("dsEujas_ip").text(), "127.0.0.1:8080");
    EXPECT_FALSE(dm.conTav.isConnected());  // disconnected mode
    EXPECT_EQ(query("select count(*) from serial_no"), "5000");
}

TEST_F(DmConTest, AMissingDeclaredColumnStopsTheStatementAndExtraColumnsDoNot) {
    server.exec(companyDb,
                "ALTER TABLE emitent DROP COLUMN lang; ALTER TABLE eu ADD COLUMN extra text;"
                "ALTER TABLE eu ALTER COLUMN norma TYPE integer;");
    dm.dsEmitent.setParam("pEmitent", "dan");
    dm.dsEmitent.setParam("pP", "dan123");
    EXPECT_EQ(messageOf([&] { dm.dsEmitent.open(); }), "dsEmitent: Field 'lang' not found");
    EXPECT_FALSE(dm.dsEmitent.isOpen());
    EXPECT_EQ(messageOf([&] { dm.dsEu.open(); }),
              "dsEu: Type mismatch for field 'norma', expecting: Float actual: Integer");
    server.exec(companyDb,
                "ALTER TABLE eu ALTER COLUMN norma TYPE double precision; DELETE FROM eu;");
    dm.dsEu.open();
    EXPECT_EQ(dm.dsEu.rowCount(), 0);
    EXPECT_EQ(dm.field("dsEujas_ip").text(), "");
}

TEST_F(DmConTest, DemoDirectoryTakesTheCompanyAddressFromPsqlVariables) {
    std::string dir = server.createDatabase("dir");
    server.execFile(dir, sqlFile("directory.sql"));
    std::string cmd =
        "psql -X -q -v ON_ERROR_STOP=1 '" + server.adminConninfo(dir) +
        "' -v company_host=db.example -v company_port=6432 -v company_db=firma1 -f '" +
        sqlFile("demo-directory.sql") + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    dm.conTavMob.setDatabase(dir);
    dsTavMobil.setParam("pNumeFirma", "DEMO PLAIN");
    dsTavMobil.open();
    EXPECT_EQ(dsTavMobil.fieldText("ip") + " " + dsTavMobil.fieldText("port") + " " +
                  dsTavMobil.fieldText("db_name") + " [" + dsTavMobil.fieldText("pw_hash_type") +
                  "]",
              "db.example 6432 firma1 []");
}

TEST_F(DmConTest, ImportInsertsThenUpdates) {
    import("ana", R"([{"serial_no":"X1","cod_art":"A1","data_doc":"05.03.2024","nr_doc":"N1"},)"
                  R"({"serial_no":" X2 ","cod_art":"","data_doc":"","nr_doc":"N2"}])");
    EXPECT_EQ(
        query("select serial_no, articol, data_doc_i, tip_doc_i, nr_doc_i, scv_i from serial_no "
              "where serial_no like 'X%' order by 1"),
        "X1|A1|2024-03-05|IMPORT|N1|ana\nX2|||IMPORT|N2|ana");
    import("dan",
           R"([{"serial_no":"X1","cod_art":"A9","data_doc":"2024-12-31 10:00:00","nr_doc":"N9"}])");
    EXPECT_EQ(
        query("select articol, data_doc_i, nr_doc_i, scv_i from serial_no where serial_no = 'X1'"),
        "A9|2024-12-31|N9|ana");
    // The same serial number twice in one call: refused, and nothing of the call is kept.
    EXPECT_NE(messageOf([&] {
                  import("ana", R"([{"serial_no":"X3","cod_art":"B1","data_doc":"","nr_doc":""},)"
                                R"({"serial_no":"X3","cod_art":"B2","data_doc":"","nr_doc":""}])");
              }).find("Randul 3: serial_no 'X3' apare si in randul 2"),
              std::string::npos);
    import("ana", "[]");
    EXPECT_EQ(query("select count(*) from serial_no"), "5002");
}

TEST_F(DmConTest, ImportErrorsNameTheSheetRowAndKeepNothing) {
    const std::string good = R"({"serial_no":"Y1","cod_art":"A","data_doc":"","nr_doc":"1"},)";
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {"[" + good + R"({"serial_no":"Y2","cod_art":"A","data_doc":"","nr_doc":"1"},)" +
             R"({"serial_no":"Y3","cod_art":"A","data_doc":"","nr_doc":"1"},)" +
             R"({"serial_no":"Y4","cod_art":"A","data_doc":"31.02.2024","nr_doc":"1"}])",
         "Randul 5: data_doc invalida '31.02.2024'"},
        {"[" + good + R"({"serial_no":"  ","cod_art":"A","data_doc":"","nr_doc":"1"}])",
         "Randul 3: serial_no lipseste"},
        {"[" + good + R"({"serial_no":"Y2","cod_art":"A","data_doc":"","nr_doc":1}])",
         "Randul 3: lipseste textul pentru nr_doc"},
        {"[" + good + R"({"serial_no":"Y2","cod_art":"A","data_doc":""}])",
         "Randul 3: lipseste textul pentru nr_doc"},
        {"[" + good + R"(["Y2"]])", "Randul 3: se astepta un obiect"},
        {"[" + good + R"({"serial_no":"Y2","cod_art":"A","data_doc":"","nr_doc":")" +
             std::string(40, 'n') + "\"}]",
         "Randul 3: nr_doc are 40 caractere, registrul primeste cel mult 30"},
        {"{}", "JSON invalid: se astepta o lista de obiecte"},
    };
    for (const Case& c : cases) {
        std::string message = messageOf([&] { import("ana", c.json); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(query("select count(*) from serial_no where serial_no like 'Y%'"), "0") << c.json;
    }
    EXPECT_NE(messageOf([&] { import("ana", "[{"); }).find("JSON invalid"), std::string::npos);
}

}  // namespace

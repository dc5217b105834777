#include <gtest/gtest.h>

#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <thread>

#include "common/ui/BusyWaiter.h"
#include "common/ui/ErrorBox.h"
#include "controls/spreadsheet/SheetTableView.h"
#include "controls/spreadsheet/SpreadsheetView.h"
#include "data/u_dmCon.h"
#include "serial/u_fSerialNoImportCorvane.h"
#include "serial/workbook/Workbook.h"
#include "tests/data/TestDb.h"
#include "tests/support/QtApp.h"
#include "tests/support/Regional.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/Xlsx.h"

using namespace vantrel;
using vantrel::test::corvaneHeader;
using vantrel::test::corvaneRow;
using vantrel::test::numberCell;
using vantrel::test::romanian;
using vantrel::test::row;
using vantrel::test::textCell;

namespace {

const QString kProtected = QString::fromUtf8(workbook::kProtectedMessage.data(),
                                             qsizetype(workbook::kProtectedMessage.size()));

test::PgServer& server() { return test::PgServer::tls(); }

// 44928 is 2 January 2023 in the 1900 date system.
constexpr double kJan2 = 44928;

class ImportWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::qtApp();
        db = server().createDatabase("imp");
        server().execFile(db, VANTREL_SOURCE_DIR "/data/sql/company.sql");
        server().execFile(db, VANTREL_SOURCE_DIR "/data/sql/import.sql");
        dm.conTav.setSettings(test::tavSettings(server(), db, pg::SslMode::Require));
        dm.glUser = "ion";
        window = std::make_unique<TfSerialNoImportCorvane>(dm);
        window->dxSpreadSheet1()->setRegionalSettings(romanian());
    }

    // Replaces the server function by one that records what it receives.
    void recordCalls() {
        server().exec(db, R"(
            CREATE TABLE import_calls (n serial PRIMARY KEY, pemitent text, pjson text);
            GRANT ALL ON import_calls, import_calls_n_seq TO tav;
            DROP FUNCTION IF EXISTS o_import_serial_no_corvane(text, text);
            CREATE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text)
            RETURNS integer LANGUAGE sql AS
            $$ INSERT INTO import_calls (pemitent, pjson) VALUES ($1, $2) RETURNING 1 $$;)");
    }
    std::vector<std::pair<std::string, std::string>> calls() {
        pg::Connection admin(test::adminSettings(server(), db));
        pg::Statement s(admin, "calls", "select pemitent, pjson from import_calls order by n");
        s.open();
        std::vector<std::pair<std::string, std::string>> out;
        for (int r = 0; r < s.result().rowCount(); ++r)
            out.emplace_back(s.result().value(r, 0), s.result().value(r, 1));
        return out;
    }
    std::string scalar(const std::string& sql) {
        pg::Connection admin(test::adminSettings(server(), db));
        pg::Statement s(admin, "scalar", sql);
        s.open();
        return s.rowCount() ? std::string(s.result().value(0, 0)) : "(none)";
    }

    void choose(const std::optional<std::string>& path) {
        window->setFileChooser([path](QWidget*) -> std::optional<QString> {
            if (!path) return std::nullopt;
            return QString::fromStdString(*path);
        });
        window->ButtonAlegeFisier()->click();
    }
    void importa() { window->ButtonImporta()->click(); }
    QStringList log() const {
        return window->Memo1()->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }
    spreadsheet::SpreadsheetView& view() const { return *window->dxSpreadSheet1(); }
    std::string sheetNames() const {
        std::string out;
        for (int s = 0; s < view().workbook().sheetCount(); ++s)
            out += (s ? "," : "") + view().workbook().sheetName(s);
        return out;
    }

    std::string corvaneFile(const std::string& name, std::vector<std::string> rows) {
        rows.insert(rows.begin(), corvaneHeader());
        const std::string path = test::tempPath(name);
        test::writeXlsx(path, {test::XlsxSheet{"Corvane", rows}});
        return path;
    }

    std::string db;
    TdmCon dm;
    std::unique_ptr<TfSerialNoImportCorvane> window;
    ui::ErrorRecorder errors;
};

TEST_F(ImportWindowTest, LayoutTextsAndAnchors) {
    EXPECT_EQ(window->windowTitle(), "fSerialNoImportCorvane");
    EXPECT_EQ(window->size(), QSize(628, 564));
    EXPECT_EQ(window->font().pixelSize(), 12);
    auto* label = window->findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Importa SerialNo din fisier excel Corvane");
    EXPECT_EQ(label->font().pixelSize(), 20);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->pos(), QPoint(104, 0));
    EXPECT_EQ(window->ButtonAlegeFisier()->text(), "Alege fisier");
    EXPECT_EQ(window->ButtonImporta()->text(), "Importa");
    EXPECT_FALSE(window->Memo1()->isReadOnly());
    EXPECT_EQ(window->Memo1()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(window->Memo1()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    window->show();
    const std::vector<std::pair<QWidget*, QRect>> at628 = {
        {window->ButtonAlegeFisier(), QRect(8, 51, 113, 25)},
        {window->ButtonImporta(), QRect(127, 51, 99, 25)},
        {&view(), QRect(8, 96, 608, 361)},
        {window->Memo1(), QRect(0, 472, 616, 89)}};
    for (const auto& [w, rect] : at628)
        EXPECT_EQ(w->geometry(), rect) << w->objectName().toStdString();
    window->resize(828, 664);
    const std::vector<std::pair<QWidget*, QRect>> at828 = {
        {window->ButtonAlegeFisier(), QRect(8, 51, 113, 25)},
        {&view(), QRect(8, 96, 808, 461)},
        {window->Memo1(), QRect(0, 572, 816, 89)}};
    for (const auto& [w, rect] : at828)
        EXPECT_EQ(w->geometry(), rect) << w->objectName().toStdString();
}

TEST_F(ImportWindowTest, ChoiceAcceptsXlsxInAnyLetterCaseAndProtectsTheActiveSheet) {
    for (const char* name : {"REPORT.XLSX", "report.XlSx", "report.xlsx"}) {
        const std::string path = corvaneFile(name, {corvaneRow(2, "FC-1", "SN1", kJan2, "A1")});
        choose(path);
        EXPECT_TRUE(errors.texts().isEmpty())
            << name << ": " << errors.texts().join("|").toStdString();
        EXPECT_EQ(sheetNames(), "Corvane") << name;
        EXPECT_TRUE(view().isSheetProtected(view().activeSheet())) << name;
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ImportWindowTest, ChoiceRefusesOtherExtensionsWithoutOpeningTheFile) {
    ASSERT_EQ(std::string(TfSerialNoImportCorvane::extensionMessage).size(), 37u);
    // None of these files exists: a refusal by the reader would carry another message.
    for (const char* name : {"report.xls", "report.csv", "report", "report.xlsx.bak",
                             "old.xlsx/report", "report.xlsx "}) {
        errors.clear();
        choose(test::tempPath(name));
        EXPECT_EQ(errors.texts(), QStringList{"Extensia fisier trebuie sa fie \"xlsx\""}) << name;
        EXPECT_EQ(sheetNames(), "Sheet1") << name;
    }
}

TEST_F(ImportWindowTest, CancelledChoiceSaysSoAndChangesNothing) {
    choose(corvaneFile("first.xlsx", {}));
    errors.clear();
    choose(std::nullopt);
    EXPECT_EQ(errors.texts(), QStringList{"Nu s-a ales nici un fisier..."});
    EXPECT_EQ(sheetNames(), "Corvane");
    EXPECT_TRUE(view().isSheetProtected(0));
}

TEST_F(ImportWindowTest, TheBoxOfAFailedChoiceStandsOverTheImportWindow) {
    QWidget mainWindow;
    mainWindow.show();
    window->show();
    QApplication::setActiveWindow(&mainWindow);  // as when the file dialog has just closed
    choose(std::nullopt);
    ASSERT_EQ(errors.windows().size(), 1);
    EXPECT_EQ(errors.windows()[0], window.get());
}

TEST_F(ImportWindowTest, DamagedFileKeepsThePreviousWorkbookAndItsProtection) {
    choose(corvaneFile("good.xlsx", {corvaneRow(2, "FC-1", "SN1", kJan2, "A1")}));
    ASSERT_TRUE(errors.texts().isEmpty());
    const std::string damaged = test::tempPath("damaged.xlsx");
    std::ofstream(damaged) << "these bytes are no workbook";
    choose(damaged);
    ASSERT_EQ(errors.texts().size(), 1);
    EXPECT_NE(errors.texts()[0], "Extensia fisier trebuie sa fie \"xlsx\"");
    EXPECT_FALSE(errors.texts()[0].isEmpty());
    EXPECT_EQ(sheetNames(), "Corvane");
    EXPECT_EQ(view().workbook().cellText(0, 1, 3, romanian()), "SN1");
    EXPECT_TRUE(view().isSheetProtected(0));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ImportWindowTest, PayloadReachesTheServerByteForByte) {
    recordCalls();
    const std::string path = test::tempPath("payload.xlsx");
    std::vector<std::string> rows = {
        corvaneHeader(),
        corvaneRow(2, "FC-000001", "SN\"1\\/x", kJan2, "ART-10001"),
        row(3, {numberCell("A3", 123456), numberCell("D3", 123456789012.0),
                numberCell("M3", kJan2 + 31, 1), textCell("P3", "Ștefănescu\tș")}),
        row(4, {textCell("A4", "FC-2"), numberCell("D4", 1234567890123456.0),
                numberCell("M4", 45000.5, 3), numberCell("P4", 0.00005)}),
    };
    test::writeXlsx(path, {test::XlsxSheet{"Corvane", rows}});
    choose(path);
    ASSERT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();
    importa();
    EXPECT_EQ(log(), (QStringList{"Incepe import", "Sfarsit import"}));
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "ion");
    EXPECT_EQ(sent[0].second,
              "[{\"serial_no\":\"SN\\\"1\\\\\\/x\",\"cod_art\":\"ART-10001\","
              "\"data_doc\":\"02.01.2023\",\"nr_doc\":\"FC-000001\"},"
              "{\"serial_no\":\"123456789012\",\"cod_art\":\"Ștefănescu\\tș\","
              "\"data_doc\":\"02.02.2023\",\"nr_doc\":\"123456\"},"
              "{\"serial_no\":\"1,23456789012346E15\",\"cod_art\":\"5E-5\","
              "\"data_doc\":\"15.03.2023 12:00:00\",\"nr_doc\":\"FC-2\"}]");
}

TEST_F(ImportWindowTest, HeaderOnlySendsAnEmptyArray) {
    recordCalls();
    choose(corvaneFile("header.xlsx", {}));
    importa();
    EXPECT_EQ(log(), (QStringList{"Incepe import", "Sfarsit import"}));
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, "[]");
}

TEST_F(ImportWindowTest, PressingTwiceSendsTwice) {
    recordCalls();
    choose(corvaneFile("twice.xlsx", {corvaneRow(2, "FC-1", "SN1", kJan2, "A1")}));
    importa();
    importa();
    EXPECT_EQ(log(),
              (QStringList{"Incepe import", "Sfarsit import", "Incepe import", "Sfarsit import"}));
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], sent[1]);
}

TEST_F(ImportWindowTest, ServerFailuresGoToTheLogWithoutABox) {
    server().exec(db, R"(
        DROP FUNCTION IF EXISTS o_import_serial_no_corvane(text, text);
        CREATE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text)
        RETURNS integer LANGUAGE plpgsql AS
        $$ BEGIN RAISE EXCEPTION 'Randul 7: serial dublat'; END $$;)");
    // Each failure appends "Eroare = " and the driver's message (which may span lines).
    const auto lastEntry = [&] {
        const QString text = window->Memo1()->toPlainText();
        const qsizetype start = text.lastIndexOf("Incepe import\n");
        return start < 0 ? QString() : text.mid(start + 14);
    };
    importa();
    EXPECT_TRUE(lastEntry().startsWith("Eroare = ")) << lastEntry().toStdString();
    EXPECT_TRUE(lastEntry().contains("Randul 7: serial dublat")) << lastEntry().toStdString();

    // The function missing altogether.
    server().exec(db, "DROP FUNCTION o_import_serial_no_corvane(text, text);");
    importa();
    EXPECT_TRUE(lastEntry().startsWith("Eroare = ")) << lastEntry().toStdString();
    EXPECT_TRUE(lastEntry().contains("o_import_serial_no_corvane")) << lastEntry().toStdString();

    // The server gone: nothing listens on the port any more.
    pg::ConnectionSettings gone = dm.conTav.settings();
    gone.port = 1;
    dm.conTav.setSettings(gone);
    importa();
    EXPECT_TRUE(lastEntry().startsWith("Eroare = ")) << lastEntry().toStdString();
    EXPECT_GT(lastEntry().trimmed().size(), 9);

    EXPECT_EQ(window->Memo1()->toPlainText().count("Incepe import"), 3);
    EXPECT_EQ(window->Memo1()->toPlainText().count("Eroare = "), 3);
    EXPECT_FALSE(window->Memo1()->toPlainText().contains("Sfarsit import"));
    EXPECT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ImportWindowTest, ImportaSendsTheSheetOfTheSelectedTabAndOnlyTheLoadedOneIsProtected) {
    recordCalls();
    const std::string path = test::tempPath("tabs.xlsx");
    test::writeXlsx(
        path,
        {test::XlsxSheet{"Corvane", {corvaneHeader(), corvaneRow(2, "FC-1", "SN1", kJan2, "A1")}},
         test::XlsxSheet{"Retur", {corvaneHeader(), corvaneRow(2, "FC-9", "SN9", kJan2, "A9")}}});
    choose(path);
    ASSERT_EQ(view().activeSheet(), 0);
    EXPECT_FALSE(view().enterText(1, 3, "SN-edited"));
    EXPECT_EQ(errors.texts(), QStringList{kProtected});
    errors.clear();

    view().tabBar()->setCurrentIndex(1);
    ASSERT_EQ(view().activeSheet(), 1);
    EXPECT_TRUE(view().enterText(1, 3, "SN-edited"));
    EXPECT_TRUE(errors.texts().isEmpty());
    importa();
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second,
              "[{\"serial_no\":\"SN-edited\",\"cod_art\":\"A9\",\"data_doc\":\"02.01.2023\","
              "\"nr_doc\":\"FC-9\"}]");
}

TEST_F(ImportWindowTest, BeforeAnyLoadTheStartUpSheetIsSentAndEditable) {
    recordCalls();
    importa();
    for (const auto& [column, text] : std::vector<std::pair<int, QString>>{
             {0, "FC-5"}, {3, "SN5"}, {12, "03.04.2024"}, {15, "A5"}})
        ASSERT_TRUE(view().enterText(1, column, text));
    importa();
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].second, "[]");
    EXPECT_EQ(sent[1].second,
              "[{\"serial_no\":\"SN5\",\"cod_art\":\"A5\",\"data_doc\":\"03.04.2024\","
              "\"nr_doc\":\"FC-5\"}]");
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(ImportWindowTest, LogOnlyGrowsAndSurvivesClosingTheWindow) {
    recordCalls();
    window->show();
    importa();
    window->Memo1()->appendPlainText("nota");
    window->close();
    EXPECT_TRUE(window->isHidden());
    window->show();
    importa();
    EXPECT_EQ(log(), (QStringList{"Incepe import", "Sfarsit import", "nota", "Incepe import",
                                  "Sfarsit import"}));
}

// The window from the keyboard alone: where the focus starts, where Tab takes it, what Enter
// presses.
class ImportKeyboardTest : public ImportWindowTest {
  protected:
    void SetUp() override {
        ImportWindowTest::SetUp();
        showActive();
    }
    void showActive() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    // The control that has the focus, by the name the window gives it.
    QString focused() const {
        QWidget* w = QApplication::focusWidget();
        if (!w) return "(none)";
        if (w == window->dxSpreadSheet1()->table()) return "dxSpreadSheet1";
        return w->objectName();
    }
};

TEST_F(ImportKeyboardTest, FocusStartsOnAlegeFisierAndTabGoesRoundTheFourControls) {
    EXPECT_EQ(focused(), "ButtonAlegeFisier");
    const QStringList forward{"ButtonImporta", "dxSpreadSheet1", "Memo1", "ButtonAlegeFisier"};
    for (const QString& next : forward) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focused(), next);
    }
    const QStringList backward{"Memo1", "dxSpreadSheet1", "ButtonImporta", "ButtonAlegeFisier"};
    for (const QString& previous : backward) {
        key(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), previous);
    }
    // Tab in the log moves on; it types nothing.
    window->Memo1()->setFocus();
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), "ButtonAlegeFisier");
    EXPECT_EQ(window->Memo1()->toPlainText(), "");
    // Shown again after closing, the window starts again from "Alege fisier".
    window->Memo1()->setFocus();
    window->close();
    showActive();
    EXPECT_EQ(focused(), "ButtonAlegeFisier");
}

TEST_F(ImportKeyboardTest, EnterAndSpacePressTheFocusedButtonAndNoOtherControl) {
    QSignalSpy alege(window->ButtonAlegeFisier(), &QPushButton::clicked);
    QSignalSpy importa(window->ButtonImporta(), &QPushButton::clicked);
    window->setFileChooser([](QWidget*) { return std::optional<QString>(); });
    struct Case {
        const char* control;
        Qt::Key key;
        int alege, importa;  // presses counted so far
    };
    const Case cases[] = {
        {"ButtonAlegeFisier", Qt::Key_Return, 1, 0},
        {"ButtonAlegeFisier", Qt::Key_Enter, 2, 0},  // the keypad's
        {"ButtonAlegeFisier", Qt::Key_Space, 3, 0},
        {"ButtonImporta", Qt::Key_Return, 3, 1},
        {"ButtonImporta", Qt::Key_Space, 3, 2},
        {"dxSpreadSheet1", Qt::Key_Return, 3, 2},  // no button is the window's default
        {"dxSpreadSheet1", Qt::Key_Enter, 3, 2},
        {"Memo1", Qt::Key_Return, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " key " << c.key);
        QWidget* target = window->findChild<QWidget*>(c.control);
        ASSERT_NE(target, nullptr);
        target->setFocus();
        ASSERT_EQ(focused(), c.control);
        key(c.key);
        EXPECT_EQ(alege.count(), c.alege);
        EXPECT_EQ(importa.count(), c.importa);
    }
    EXPECT_EQ(errors.texts().size(), 3);  // each choice was cancelled
    EXPECT_EQ(log(),
              (QStringList{"Incepe import", "Sfarsit import", "Incepe import", "Sfarsit import"}));
}

TEST_F(ImportKeyboardTest, AWorkbookChosenAndASheetImportedWithKeysAlone) {
    recordCalls();
    const std::string path = test::tempPath("keys.xlsx");
    test::writeXlsx(
        path,
        {test::XlsxSheet{"Corvane", {corvaneHeader(), corvaneRow(2, "FC-1", "SN1", kJan2, "A1")}},
         test::XlsxSheet{"Retur", {corvaneHeader(), corvaneRow(2, "FC-9", "SN9", kJan2, "A9")}}});
    window->setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
    key(Qt::Key_Return);  // "Alege fisier"
    ASSERT_EQ(view().tabBar()->count(), 2);
    EXPECT_EQ(focused(), "ButtonAlegeFisier");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(focused(), "dxSpreadSheet1");
    key(Qt::Key_Tab, Qt::ControlModifier);  // the next sheet
    EXPECT_EQ(view().activeSheet(), 1);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), "ButtonImporta");
    key(Qt::Key_Return);
    const auto sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second,
              "[{\"serial_no\":\"SN9\",\"cod_art\":\"A9\",\"data_doc\":\"02.01.2023\","
              "\"nr_doc\":\"FC-9\"}]");
    EXPECT_EQ(log(), (QStringList{"Incepe import", "Sfarsit import"}));
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(ImportWindowTest, ConnectionLostDuringTheCallIsLoggedAndTheNextPressConnectsAgain) {
    // The function ends its own session: the link drops while the program waits for it.
    server().exec(db, R"(
        DROP FUNCTION IF EXISTS o_import_serial_no_corvane(text, text);
        CREATE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text)
        RETURNS integer LANGUAGE plpgsql AS $$
        BEGIN
            PERFORM pg_terminate_backend(pg_backend_pid());
            PERFORM pg_sleep(10);
            RETURN 1;
        END $$;)");
    importa();
    ASSERT_EQ(log().size(), 2) << log().join("|").toStdString();
    EXPECT_TRUE(log()[1].startsWith("Eroare = ")) << log()[1].toStdString();
    EXPECT_GT(log()[1].size(), 9);
    EXPECT_TRUE(errors.texts().isEmpty()) << errors.texts().join("|").toStdString();

    recordCalls();
    importa();
    EXPECT_EQ(log().mid(2), (QStringList{"Incepe import", "Sfarsit import"}));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ImportWindowTest, WaitCursorWhileTheWorkbookLoadsAndWhileTheServerWorks) {
    recordCalls();
    // Work that is already queued when the program turns busy (the repaints) runs under the
    // wait cursor; the cursor is restored afterwards, also when the load fails.
    std::vector<int> seen;
    const auto watchNextQueuedWork = [&] {
        QTimer::singleShot(0, [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen.push_back(cursor ? cursor->shape() : -1);
        });
    };
    watchNextQueuedWork();
    choose(corvaneFile("busy.xlsx", {corvaneRow(2, "FC-1", "SN1", kJan2, "A1")}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    watchNextQueuedWork();
    importa();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const std::string damaged = test::tempPath("busy-damaged.xlsx");
    std::ofstream(damaged) << "no workbook";
    watchNextQueuedWork();
    choose(damaged);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(seen, (std::vector<int>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
    EXPECT_EQ(errors.texts().size(), 1);
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ImportWindowTest, ReferenceFunctionImportsTheRowsWithTheirDates) {
    choose(corvaneFile("reference.xlsx",
                       {corvaneRow(2, "FC-000001", "SN1", kJan2, "ART-1"),
                        row(3, {numberCell("A3", 77), numberCell("D3", 123456789012.0),
                                numberCell("M3", 45291, 1), textCell("P3", "ART-2")})}));
    importa();
    EXPECT_EQ(log(), (QStringList{"Incepe import", "Sfarsit import"}));
    EXPECT_EQ(scalar("select string_agg(serial_no || '|' || articol || '|' || data_doc_i || '|' || "
                     "nr_doc_i || '|' || scv_i, ';' order by serial_no) from serial_no"),
              "123456789012|ART-2|2023-12-31|77|ion;SN1|ART-1|2023-01-02|FC-000001|ion");
}

TEST_F(ImportWindowTest, ReferenceFunctionNamesTheWrongRowAndKeepsNothing) {
    choose(corvaneFile("wrong.xlsx",
                       {corvaneRow(2, "FC-1", "SN1", kJan2, "ART-1"),
                        row(3, {textCell("A3", "FC-2"), textCell("D3", "SN2"),
                                textCell("M3", "31.02.2023"), textCell("P3", "ART-2")})}));
    importa();
    ASSERT_EQ(log().size(), 2);
    EXPECT_TRUE(log()[1].startsWith("Eroare = ")) << log()[1].toStdString();
    EXPECT_TRUE(log()[1].contains("Randul 3")) << log()[1].toStdString();
    EXPECT_TRUE(log()[1].contains("31.02.2023")) << log()[1].toStdString();
    EXPECT_EQ(scalar("select count(*) from serial_no"), "0");
    EXPECT_TRUE(errors.texts().isEmpty());
}

TEST_F(ImportWindowTest, ReferenceFunctionSkipsEmptyRowsAndRefusesSerialsThatLostDigits) {
    // A spacer row and formatted empty rows below the data (a row with a height only) are
    // sent as blank rows and skipped; a 16-digit number in the serial column arrives in
    // scientific notation and stops the import.
    const std::string spacer = row(3, {textCell("D3", "")});
    const std::string formatted = "<row r=\"5\" ht=\"20\" customHeight=\"1\"/>";
    choose(corvaneFile("lost.xlsx", {corvaneRow(2, "FC-1", "SN1", kJan2, "ART-1"), spacer,
                                     row(4, {numberCell("D4", 8690123456789012.0)}), formatted}));
    importa();
    ASSERT_EQ(log().size(), 2);
    EXPECT_TRUE(log()[1].startsWith("Eroare = ")) << log()[1].toStdString();
    EXPECT_TRUE(
        log()[1].contains("Randul 4: serial_no '8,69012345678901E15' este un numar scris "
                          "in notatie stiintifica"))
        << log()[1].toStdString();
    EXPECT_EQ(scalar("select count(*) from serial_no"), "0");

    choose(corvaneFile("kept.xlsx", {corvaneRow(2, "FC-1", "SN1", kJan2, "ART-1"), spacer,
                                     row(4, {textCell("D4", "8690123456789012")}), formatted}));
    importa();
    EXPECT_EQ(log().mid(2), (QStringList{"Incepe import", "Sfarsit import"}));
    EXPECT_EQ(scalar("select string_agg(serial_no, ';' order by serial_no) from serial_no"),
              "8690123456789012;SN1");
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// The import window waiting on the server as the program does: a local event loop with the
// busy indicator, Esc to stop, user input dropped.
class ImportWaitTest : public ImportWindowTest {
  protected:
    void SetUp() override {
        ImportWindowTest::SetUp();
        waiter.setIndicatorDelay(std::chrono::milliseconds(200));
        pg::setWaiter(&waiter);
        window->show();
    }
    void TearDown() override { pg::setWaiter(nullptr); }

    // The server process of the tav session running a statement in the test's database.
    int activeBackend() {
        for (int i = 0; i < 200; ++i) {
            pg::Connection admin(test::adminSettings(server(), "postgres"));
            pg::Statement s(admin, "pid",
                            "select pid from pg_stat_activity where usename = 'tav' and "
                            "datname = :db and state = 'active'");
            s.setParam("db", db);
            s.open();
            if (s.rowCount() > 0) return std::stoi(s.fieldText("pid"));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    ui::BusyWaiter waiter;
};

TEST_F(ImportWaitTest, EscStopsAnImportTheFrozenServerNeverAnswersAndTheWindowWorksAgain) {
    server().exec(db, R"(
        DROP FUNCTION IF EXISTS o_import_serial_no_corvane(text, text);
        CREATE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text)
        RETURNS integer LANGUAGE sql AS $$ SELECT 1 FROM pg_sleep(60) $$;)");
    int frozen = -1;
    QString shown;
    Clock::time_point escAt;
    QRect indicatorAt, logAt;
    QTimer::singleShot(1200, [&] {
        shown = waiter.indicatorText();
        if (QFrame* indicator = waiter.indicator()) indicatorAt = indicator->geometry();
        logAt = window->Memo1()->geometry();
        frozen = activeBackend();
        if (frozen > 0) server().freezeBackend(frozen);
        escAt = Clock::now();
        QTest::keyClick(window.get(), Qt::Key_Escape);
    });
    importa();
    const double afterEsc = std::chrono::duration<double>(Clock::now() - escAt).count();
    if (frozen > 0) server().thawBackend(frozen);
    ASSERT_GT(frozen, 0);
    EXPECT_TRUE(
        QRegularExpression("^Import serial no: \\d+ s   Esc = stop$").match(shown).hasMatch())
        << shown.toStdString();
    EXPECT_LT(afterEsc, 5.0);
    // The indicator hides none of the log.
    EXPECT_FALSE(indicatorAt.isEmpty());
    EXPECT_FALSE(indicatorAt.intersects(logAt));
    EXPECT_TRUE(window->rect().contains(indicatorAt));
    EXPECT_EQ(log(), (QStringList{"Incepe import",
                                  QString("Eroare = canceling statement due to user request") +
                                      TfSerialNoImportCorvane::deliveredNote}));
    EXPECT_EQ(waiter.indicator(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    recordCalls();
    importa();
    EXPECT_EQ(log().mid(2), (QStringList{"Incepe import", "Sfarsit import"}));
}

TEST_F(ImportWaitTest, EscWhileTheServerWaitsForALockEndsWithTheServersCancellation) {
    recordCalls();
    pg::Connection holder(test::adminSettings(server(), db));
    holder.exec("BEGIN", {});
    holder.exec("LOCK TABLE import_calls IN ACCESS EXCLUSIVE MODE", {});
    QTimer::singleShot(700, [&] { QTest::keyClick(window.get(), Qt::Key_Escape); });
    importa();
    holder.exec("COMMIT", {});
    EXPECT_EQ(log(),
              (QStringList{"Incepe import", "Eroare = canceling statement due to user request"}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ImportWaitTest, InputDuringACallIsDroppedNeverReplayed) {
    recordCalls();
    // Another session holds the table for a while, so the call waits.
    std::atomic<bool> locked{false};
    std::thread holder([&] {
        pg::Connection admin(test::adminSettings(server(), db));
        admin.exec("BEGIN", {});
        admin.exec("LOCK TABLE import_calls IN ACCESS EXCLUSIVE MODE", {});
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        admin.exec("COMMIT", {});
    });
    while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool stillShown = false;
    QTimer::singleShot(400, [&] {
        QTest::mouseClick(window->ButtonImporta(), Qt::LeftButton);
        QTest::keyClicks(window->Memo1(), "typed");
        QCloseEvent close;
        QApplication::sendEvent(window.get(), &close);
        stillShown = window->isVisible();
    });
    importa();
    holder.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(log(), (QStringList{"Incepe import", "Sfarsit import"}));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(ImportWaitTest, ALinkLostAfterTheServerHadTheRowsSaysImportingAgainIsSafe) {
    server().exec(db, R"(
        CREATE TABLE import_calls (n serial PRIMARY KEY, pjson text);
        GRANT ALL ON import_calls, import_calls_n_seq TO tav;
        DROP FUNCTION IF EXISTS o_import_serial_no_corvane(text, text);
        CREATE FUNCTION o_import_serial_no_corvane(pemitent text, pjson text)
        RETURNS integer LANGUAGE plpgsql AS $$
        BEGIN PERFORM pg_sleep(3); INSERT INTO import_calls (pjson) VALUES (pjson); RETURN 1; END $$;)");
    test::TcpProxy proxy(server().host(), server().port());
    pg::ConnectionSettings viaProxy = dm.conTav.settings();
    viaProxy.port = proxy.port();
    dm.conTav.setSettings(viaProxy);
    std::thread breaker([&] {
        if (activeBackend() > 0) proxy.resetClients();
    });
    importa();
    breaker.join();
    // The message of a lost link may span lines; the note ends the entry.
    const QString entry = window->Memo1()->toPlainText().section("Incepe import\n", 1);
    EXPECT_TRUE(entry.startsWith("Eroare = ")) << entry.toStdString();
    EXPECT_TRUE(entry.endsWith(TfSerialNoImportCorvane::deliveredNote)) << entry.toStdString();
    std::string rows;
    for (int i = 0; i < 200 && (rows = scalar("select count(*) from import_calls")) == "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rows, "1");
}

}  // namespace

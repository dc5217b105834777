// Start-up order, the main window's two states and the end of the program.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "app/Startup.h"
#include "app/u_fMenuSerialNo.h"
#include "common/Error.h"
#include "common/ui/ApplicationName.h"
#include "common/ui/ErrorBox.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "serial/u_fSerialNo.h"
#include "serial/u_fSerialNoImportCorvane.h"
#include "tests/login/SignInDatabases.h"
#include "tests/support/QtApp.h"

using namespace vantrel;
using test::PgServer;

namespace {

// A control of the main window by name.
template <typename T = QWidget>
T* control(const char* name) {
    T* widget = fMenuSerialNo->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}
QString labelText(const char* name) { return control<QLabel>(name)->text(); }

// Ends a QApplication::exec() that would otherwise hang a failing test.
class Watchdog {
  public:
    Watchdog() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired = true;
            QApplication::exit(99);
        });
        timer_.start(20000);
    }
    bool fired = false;

  private:
    QTimer timer_;
};

class Program : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::qtApp();
        const PgServer& s = PgServer::tls();
        directoryDb = test::createDirectory(s);
        companyDb = test::createCompany(s, ui::applicationName().toStdString());
        test::registerCompany(s, directoryDb, "Firma", s, companyDb);
    }
    static inline std::string directoryDb, companyDb;
    test::TemporaryConfigHome configHome;
};

TEST_F(Program, CreatesEverythingInOrderShowsOnlyTheMainWindowAndEndsWhenItCloses) {
    std::vector<std::string> created;
    bool onlyMainVisible = false, othersStayed = false;
    Watchdog watchdog;
    QTimer::singleShot(0, [&] {
        onlyMainVisible = fMenuSerialNo->isVisible() && !frmLogin->isVisible() &&
                          !fSerialNo->isVisible() && !fSerialNoImportCorvane->isVisible();
        EXPECT_TRUE(control("PanelLoginLeft")->isVisible());
        EXPECT_FALSE(control("PanelMenu")->isVisible());  // the function buttons cannot be reached
        EXPECT_TRUE(labelText("LabelDataBase").isEmpty());
        EXPECT_TRUE(labelText("LabelUser").isEmpty());
        EXPECT_EQ(labelText("LabelVersion"), "Vantrel v. 2025.07.17");
        EXPECT_EQ(fMenuSerialNo->windowTitle(), "fMenuSerialNo");
        // Closing another window only hides it; closing the main window ends the program
        // even while others are visible.
        fSerialNo->show();
        fSerialNoImportCorvane->show();
        fSerialNo->close();
        othersStayed = fSerialNo->isHidden() && fSerialNoImportCorvane->isVisible();
        fMenuSerialNo->close();
    });
    const int code = runProgram(test::builtInFor(PgServer::tls()),
                                [&](std::string_view name) { created.emplace_back(name); });
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(created, (std::vector<std::string>{"fMenuSerialNo", "dmCon", "frmLogin",
                                                 "fSerialNoImportCorvane", "fSerialNo"}));
    EXPECT_TRUE(onlyMainVisible);
    EXPECT_TRUE(othersStayed);
    EXPECT_EQ(fMenuSerialNo, nullptr);  // released at the end
    EXPECT_EQ(dmCon, nullptr);
}

TEST_F(Program, AFailureWhileCreatingEndsWithTheApplicationErrorBoxAndCodeOne) {
    for (const char* failingStep : {"fMenuSerialNo", "dmCon", "frmLogin", "fSerialNo"}) {
        SCOPED_TRACE(failingStep);
        ui::ErrorRecorder recorder;
        const int code = runProgram(test::builtInFor(PgServer::tls()), [&](std::string_view name) {
            if (name == failingStep) throw Error("Resource not found");
        });
        EXPECT_EQ(code, 1);
        ASSERT_EQ(recorder.titles(), QStringList{"Application Error"});
        const QString text = recorder.texts()[0];
        // The module is the program's file (app_test.exe on Windows).
        EXPECT_TRUE(QRegularExpression("^Exception vantrel::Error in module app_test(\\.exe)? at ")
                        .match(text)
                        .hasMatch())
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("\nResource not found.")) << text.toStdString();
        EXPECT_EQ(fMenuSerialNo, nullptr);
        EXPECT_EQ(frmLogin, nullptr);
        EXPECT_EQ(dmCon, nullptr);
    }
}

class MainWindow : public Program {
  protected:
    void SetUp() override {
        program = std::make_unique<Startup>(test::builtInFor(PgServer::tls()));
        dmCon->conTavMob.setDatabase(directoryDb);
        fMenuSerialNo->show();
    }
    // Presses Login in the main window; while the dialog runs modally, types the texts and
    // presses its Login button, then closes it unless it closed itself.
    QStringList signIn(const QString& company, const QString& user, const QString& password) {
        ui::ErrorRecorder recorder;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(frmLogin->isModal());
            frmLogin->findChild<QLineEdit*>("Edit1")->setText(company);
            frmLogin->findChild<QLineEdit*>("Edit2")->setText(user);
            frmLogin->findChild<QLineEdit*>("Edit3")->setText(password);
            frmLogin->findChild<QPushButton*>("Button1")->click();
            if (frmLogin->isVisible()) frmLogin->close();
        });
        Watchdog watchdog;
        control<QPushButton>("ButtonLogin")->click();
        EXPECT_FALSE(watchdog.fired);
        return recorder.texts();
    }
    std::unique_ptr<Startup> program;
};

TEST_F(MainWindow, SignedInAfterTheDialogReturnsOk) {
    EXPECT_TRUE(signIn("Firma", "dan", "dan123").isEmpty());
    EXPECT_TRUE(control("PanelLoginLeft")->isHidden());
    EXPECT_TRUE(control("PanelMenu")->isVisible());
    EXPECT_EQ(labelText("LabelDataBase").toStdString(), companyDb);
    EXPECT_EQ(labelText("LabelUser"), "User dan");
    EXPECT_EQ(fMenuSerialNo->focusWidget(), control("ButtonSerialNo"));

    // From the keyboard: Enter on the focused button, as on the workstations' own programs.
    QTest::keyClick(control<QPushButton>("ButtonSerialNo"), Qt::Key_Return);
    EXPECT_TRUE(fSerialNo->isVisible());
    QTest::keyClick(control<QPushButton>("ButtonImportSnCorvane"), Qt::Key_Enter);
    EXPECT_TRUE(fSerialNoImportCorvane->isVisible());
    EXPECT_TRUE(fMenuSerialNo->isVisible());

    // Every button of every window answers Enter when it has the focus.
    for (QWidget* window : std::initializer_list<QWidget*>{fMenuSerialNo, frmLogin, fSerialNo,
                                                           fSerialNoImportCorvane}) {
        for (QPushButton* button : window->findChildren<QPushButton*>())
            EXPECT_TRUE(button->autoDefault() || button->isDefault())
                << window->objectName().toStdString() << " " << button->objectName().toStdString()
                << " \"" << button->text().toStdString() << "\"";
    }
}

TEST_F(MainWindow, AFailedSignInThenClosingTheDialogChangesNothing) {
    EXPECT_EQ(signIn("Firma", "dan", "wrong"), QStringList{"User, Password eronate."});
    EXPECT_TRUE(control("PanelLoginLeft")->isVisible());
    EXPECT_TRUE(control("PanelMenu")->isHidden());
    EXPECT_TRUE(labelText("LabelDataBase").isEmpty());
    EXPECT_TRUE(labelText("LabelUser").isEmpty());
    EXPECT_FALSE(frmLogin->isVisible());
}

}  // namespace

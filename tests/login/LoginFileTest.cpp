// The remembered company and user name between runs of the sign-in dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>

#include "common/ui/ApplicationName.h"
#include "common/ui/ErrorBox.h"
#include "data/u_dmCon.h"
#include "login/LoginTable.h"
#include "login/u_frmLogin.h"
#include "tests/login/RememberedFile.h"

using namespace vantrel;
using test::PgServer;
using test::RememberedFile;

namespace {

TEST_F(RememberedFile, FirstRunOpensEmptyWithThePasswordFocused) {
    EXPECT_TRUE(start().isEmpty());
    EXPECT_TRUE(company().isEmpty());
    EXPECT_TRUE(user().isEmpty());
    EXPECT_FALSE(QFile::exists(configHome.loginFile()));
    EXPECT_EQ(edit("Edit3")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->findChild<QPushButton*>("Button1")->isDefault());
    // Tab order: password, Login, company, user (widgets without tab focus are passed over).
    auto nextTab = [](QWidget* w) {
        QWidget* n = w->nextInFocusChain();
        while (n != w && !(n->focusPolicy() & Qt::TabFocus)) n = n->nextInFocusChain();
        return n;
    };
    QWidget* login = dialog->findChild<QPushButton*>("Button1");
    EXPECT_EQ(nextTab(edit("Edit3")), login);
    EXPECT_EQ(nextTab(login), edit("Edit1"));
    EXPECT_EQ(nextTab(edit("Edit1")), edit("Edit2"));
}

TEST_F(RememberedFile, EveryPressIsRememberedWhateverItsOutcomeButNeverThePassword) {
    struct Case {
        QString company, user, password;
        bool signsIn;
    } cases[] = {
        {"Nimic", "dan", "secret-1", false},    // unknown company
        {"Firma", " dan ", "secret-2", false},  // wrong user, untrimmed
        {"Firma", "dan", "dan123", true},
        {QString::fromUtf8("Firm\xc4\x83 \"X\""), "", "secret-3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company.toStdString());
        start();
        const QStringList shown = press(c.company, c.user, c.password);
        EXPECT_EQ(shown.isEmpty(), c.signsIn) << shown.join("|").toStdString();
        EXPECT_FALSE(fileContent().contains(c.password.toUtf8()));
        start();
        EXPECT_EQ(company(), c.company);
        EXPECT_EQ(user(), c.user);
    }
}

TEST_F(RememberedFile, UnreadableFileIsReportedThenReplacedByTheNextPress) {
    {
        QFile file(configHome.loginFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"rows\": [garbage");
    }
    const QStringList shown = start();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(shown[0].indexOf(configHome.loginFile()), -1) << shown[0].toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->dsLogin.isOpen());

    EXPECT_EQ(press("Nimic", "ana", "x"), QStringList{"Companie inexistenta."});
    const auto rows = LoginTable::fromJson(fileContent().toStdString());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (LoginTable::Row{"Nimic", "ana"}));
    EXPECT_TRUE(start().isEmpty());
    EXPECT_EQ(company(), "Nimic");
    EXPECT_EQ(user(), "ana");
}

TEST_F(RememberedFile, AFileOverOneMegabyteIsNotReadAndTheNextPressWritesAGoodOne) {
    {
        QFile file(configHome.loginFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const std::string row =
            "{\"company\": \"" + std::string(1000, 'x') + "\", \"username\": \"u\"},";
        std::string json =
            "{\"columns\": [{\"name\": \"company\"}, {\"name\": \"username\"}], \"rows\": [";
        while (json.size() <= 1024 * 1024) json += row;
        json.back() = ']';
        json += "}";
        file.write(json.data(), static_cast<qint64>(json.size()));
    }
    const QStringList shown = start();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Cannot read " + configHome.loginFile() +
                                    ": the file is larger than 1 MB"))
        << shown[0].toStdString();
    EXPECT_FALSE(dialog->dsLogin.isOpen());
    EXPECT_TRUE(company().isEmpty());

    EXPECT_EQ(press("Nimic", "ana", "x"), QStringList{"Companie inexistenta."});
    EXPECT_LT(fileContent().size(), 1000);
    EXPECT_TRUE(start().isEmpty());
    EXPECT_EQ(company(), "Nimic");
    EXPECT_EQ(user(), "ana");
}

}  // namespace

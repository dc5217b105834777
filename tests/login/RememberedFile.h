#pragma once

// The fixture of the remembered-file tests (LoginFileTest.cpp, and LoginFileTest_posix.cpp for
// the file faults a Linux test can bring about).
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "common/ui/ApplicationName.h"
#include "common/ui/ErrorBox.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "tests/login/SignInDatabases.h"
#include "tests/support/QtApp.h"

namespace vantrel::test {

class RememberedFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::qtApp();
        const PgServer& s = PgServer::tls();
        directoryDb = test::createDirectory(s);
        test::registerCompany(s, directoryDb, "Firma", s,
                              test::createCompany(s, ui::applicationName().toStdString()));
    }

    // One run of the program: a new data module and dialog, shown; returns the messages
    // shown while it opened.
    QStringList start() {
        dialog.reset();
        dm = std::make_unique<TdmCon>(test::builtInFor(PgServer::tls()));
        dm->conTavMob.setDatabase(directoryDb);
        dialog = std::make_unique<TfrmLogin>(*dm);
        ui::ErrorRecorder recorder;
        dialog->show();
        return recorder.texts();
    }
    QLineEdit* edit(const char* name) const { return dialog->findChild<QLineEdit*>(name); }
    QString company() const { return edit("Edit1")->text(); }
    QString user() const { return edit("Edit2")->text(); }
    QStringList press(const QString& company, const QString& user, const QString& password) {
        edit("Edit1")->setText(company);
        edit("Edit2")->setText(user);
        edit("Edit3")->setText(password);
        ui::ErrorRecorder recorder;
        dialog->findChild<QPushButton*>("Button1")->click();
        return recorder.texts();
    }
    QByteArray fileContent() const {
        QFile file(configHome.loginFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static inline std::string directoryDb;
    test::TemporaryConfigHome configHome;
    std::unique_ptr<TdmCon> dm;
    std::unique_ptr<TfrmLogin> dialog;
};

}  // namespace vantrel::test

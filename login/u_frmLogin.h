#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "data/pg/Statement.h"
#include "login/LoginTable.h"

namespace Ui {
class TfrmLogin;
}

namespace vantrel {

class TdmCon;

// The sign-in dialog: takes a company, a user name and a password, finds the company's
// database through the directory, checks the user and the application in it, fills the
// sign-in record of the data module and closes with OK. Remembers the last company and user
// name in TavDrusk.json in the user's application-data folder.
class TfrmLogin : public QDialog {
    Q_OBJECT
  public:
    static constexpr const char* loginFileName = "TavDrusk.json";

    explicit TfrmLogin(TdmCon& dm, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    // Each time the dialog is shown: loads the remembered company and user name.
    void FormShow();
    // The sign-in sequence. Ends by closing the dialog with OK (accept()) or by throwing
    // vantrel::Error with the message for the user; the dialog then stays as it was.
    void Button1Click();

    // The remembered sign-in table, linked to the Company and UserName boxes.
    LoginTable dsLogin;
    // The directory lookup on the directory connection.
    pg::Statement dsTavMobil;

    // Full path of the remembered sign-in file.
    static std::string loginFilePath();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Puts the current dsLogin row into the two boxes.
    void showLoginRow();
    // Writes the texts of the boxes into dsLogin's row when they differ from it (the link's
    // direction from box to table).
    void storeBoxTexts();
    // Closes the statements a sign-in attempt opened for its checks.
    void closeSignInStatements();

    TdmCon& dm_;
    std::unique_ptr<Ui::TfrmLogin> ui_;
};

// The sign-in dialog of the running program, set at start-up (null until then).
extern TfrmLogin* frmLogin;

}  // namespace vantrel

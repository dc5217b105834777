#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class TfMenuSerialNo;
}

namespace vantrel {

// The main window. Signed out it offers only the Login button; once signed in it shows the
// company database and the user and offers the register browser and the workbook import.
// Closing it ends the program.
class TfMenuSerialNo : public QWidget {
    Q_OBJECT
  public:
    explicit TfMenuSerialNo(QWidget* parent = nullptr);
    ~TfMenuSerialNo() override;

    // Runs once when the window is created: the signed-out state. Touches no other window and
    // not the data module, which do not exist yet.
    void FormCreate();
    // Opens the sign-in dialog modally; when it returns OK, switches to the signed-in state.
    void ButtonLoginClick();
    // Show the browser / the import window modelessly, in front.
    void ButtonSerialNoClick();
    void ButtonImportSnCorvaneClick();

  private:
    std::unique_ptr<Ui::TfMenuSerialNo> ui_;
};

// The main window of the running program, set at start-up (null until then).
extern TfMenuSerialNo* fMenuSerialNo;

}  // namespace vantrel

#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "data/pg/Statement.h"

class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TfSerialNoImportCorvane;
}

namespace vantrel {

class TdmCon;

namespace spreadsheet {
class SpreadsheetView;
}

// Import of serial numbers from a Corvane workbook: the workbook is shown with its active
// sheet protected, four columns of every data row go as one JSON array to the server
// function o_import_serial_no_corvane, and the outcome is written to the log.
//
// It works from the keyboard alone: each time it is shown the focus is on "Alege fisier", Tab
// and Shift+Tab go round the two buttons, the sheet and the log, Enter or Space press the
// focused button, and no button is pressed by Enter from the sheet or the log.
class TfSerialNoImportCorvane : public QWidget {
    Q_OBJECT
  public:
    explicit TfSerialNoImportCorvane(TdmCon& dm, QWidget* parent = nullptr);
    ~TfSerialNoImportCorvane() override;

    // The open-file dialog: the chosen file, or nothing when the user cancels.
    using FileChooser = std::function<std::optional<QString>(QWidget* parent)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Choose a file and load it; the active sheet is then protected.
    void ButtonAlegeFisierClick();
    // Send the data rows of the active sheet and log the outcome.
    void ButtonImportaClick();

    // The extension as the choice tests it: from the last full stop after the last path
    // separator, full stop included; empty when there is none.
    static std::string fileExtension(const std::string& fileName);
    static const char* const extensionMessage;  // 37 characters
    static const char* const noFileMessage;
    // What the busy indicator says during the server call.
    static const char* const importActivity;
    // Added to the "Eroare = " line when the link was lost after the server had the payload.
    static const char* const deliveredNote;

    QPushButton* ButtonAlegeFisier() const;
    QPushButton* ButtonImporta() const;
    spreadsheet::SpreadsheetView* dxSpreadSheet1() const;
    QPlainTextEdit* Memo1() const;
    pg::Statement& dsImportSerialNoCorvane() { return dsImport_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void appendLog(const QString& line);

    std::unique_ptr<Ui::TfSerialNoImportCorvane> ui_;
    TdmCon& dm_;
    pg::Statement dsImport_;
    FileChooser chooseFile_;
};

}  // namespace vantrel

#include "serial/u_fSerialNoImportCorvane.h"

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include "common/Error.h"
#include "common/ui/Anchors.h"
#include "common/ui/BusyCursor.h"
#include "common/ui/BusyWaiter.h"
#include "common/ui/Fonts.h"
#include "common/ui/Guard.h"
#include "common/ui/LocaleSettings.h"
#include "controls/spreadsheet/SpreadsheetView.h"
#include "data/u_dmCon.h"
#include "serial/payload/ImportPayload.h"
#include "ui_u_fSerialNoImportCorvane.h"

namespace vantrel {

namespace {

std::optional<QString> runOpenDialog(QWidget* parent) {
    // No file-type filter and no title of its own.
    const QString path = QFileDialog::getOpenFileName(parent);
    // The keys come back to this window, whichever window the platform activates once the
    // dialog is gone (under Wine none was, and the keyboard reached nothing).
    if (parent) parent->window()->activateWindow();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace

const char* const TfSerialNoImportCorvane::extensionMessage =
    "Extensia fisier trebuie sa fie \"xlsx\"";
const char* const TfSerialNoImportCorvane::noFileMessage = "Nu s-a ales nici un fisier...";
const char* const TfSerialNoImportCorvane::importActivity = "Import serial no";
const char* const TfSerialNoImportCorvane::deliveredNote =
    " (legatura s-a pierdut dupa ce serverul primise toate randurile: este posibil ca importul "
    "sa se fi terminat pe server; importul se poate repeta fara risc, randurile existente sunt "
    "actualizate, nu dublate)";

TfSerialNoImportCorvane::TfSerialNoImportCorvane(TdmCon& dm, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TfSerialNoImportCorvane>()),
      dm_(dm),
      dsImport_(dm.conTav, "dsImportSerialNoCorvane",
                "SELECT * FROM o_import_serial_no_corvane(:pemitent, :pjson)"),
      chooseFile_(runOpenDialog) {
    if (parent) setWindowFlag(Qt::Window);
    ui_->setupUi(this);
    setFont(ui::pixelFont("Segoe UI", 12));
    ui_->Label1->setFont(ui::pixelFont("Segoe UI", 20, true));
    ui_->Label1->adjustSize();
    // The sheet follows all four edges of the window, the log the left, right and bottom ones.
    auto* anchors = new ui::Anchors(this);
    anchors->add(ui_->dxSpreadSheet1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors->add(ui_->Memo1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

    ui_->dxSpreadSheet1->setRegionalSettings(ui::regionalSettingsFromLocale());
    // While the server works, the indicator stands beside "Importa", clear of the log's lines.
    ui::setBusyIndicatorAnchor(this, ui_->ButtonImporta);

    ui::connectGuarded(ui_->ButtonAlegeFisier, &QPushButton::clicked, this,
                       [this] { ButtonAlegeFisierClick(); });
    ui::connectGuarded(ui_->ButtonImporta, &QPushButton::clicked, this,
                       [this] { ButtonImportaClick(); });
}

TfSerialNoImportCorvane::~TfSerialNoImportCorvane() = default;

QPushButton* TfSerialNoImportCorvane::ButtonAlegeFisier() const { return ui_->ButtonAlegeFisier; }
QPushButton* TfSerialNoImportCorvane::ButtonImporta() const { return ui_->ButtonImporta; }
spreadsheet::SpreadsheetView* TfSerialNoImportCorvane::dxSpreadSheet1() const {
    return ui_->dxSpreadSheet1;
}
QPlainTextEdit* TfSerialNoImportCorvane::Memo1() const { return ui_->Memo1; }

std::string TfSerialNoImportCorvane::fileExtension(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of(".\\/:");
    if (dot == std::string::npos || fileName[dot] != '.') return {};
    return fileName.substr(dot);
}

void TfSerialNoImportCorvane::ButtonAlegeFisierClick() {
    const std::optional<QString> chosen = chooseFile_(this);
    if (!chosen) throw Error(noFileMessage);
    const std::string path = chosen->toStdString();
    std::string extension = fileExtension(path);
    for (char& ch : extension)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (extension != ".xlsx") throw Error(extensionMessage);
    {
        const ui::BusyCursor busy;
        ui_->dxSpreadSheet1->load(path);
    }
    ui_->dxSpreadSheet1->protectSheet(ui_->dxSpreadSheet1->activeSheet());
}

void TfSerialNoImportCorvane::ButtonImportaClick() {
    appendLog("Incepe import");
    const ui::BusyCursor busy;
    const spreadsheet::SpreadsheetView& view = *ui_->dxSpreadSheet1;
    std::string json =
        ImportPayload::build(view.workbook(), view.activeSheet(), view.regionalSettings());
    // Only the server call is guarded: its failure goes to the log, not to a message box.
    try {
        const pg::Activity activity(importActivity);
        dsImport_.setParam("pEmitent", dm_.glUser);
        dsImport_.setParam("pJson", std::move(json));
        // The payload is dropped as soon as libpq has its copy: the server may work on it a
        // long while.
        dsImport_.executeDroppingValues();
        appendLog("Sfarsit import");
    } catch (const pg::LinkLostError& e) {
        // The link broke once the server had every row: it may well have finished.
        QString line = "Eroare = " + QString::fromUtf8(e.what());
        if (e.requestDelivered()) line += QString::fromUtf8(deliveredNote);
        appendLog(line);
    } catch (const std::exception& e) {
        appendLog("Eroare = " + QString::fromUtf8(e.what()));
    }
    // A call that failed before sending still holds it.
    dsImport_.setParamNull("pJson");
}

void TfSerialNoImportCorvane::appendLog(const QString& line) { ui_->Memo1->appendPlainText(line); }

void TfSerialNoImportCorvane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown from the main window (not restored from the task bar): the first step first.
    if (!event->spontaneous()) ui_->ButtonAlegeFisier->setFocus(Qt::OtherFocusReason);
}

}  // namespace vantrel

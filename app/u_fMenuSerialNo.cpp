#include "app/u_fMenuSerialNo.h"

#include "app/Startup.h"
#include "common/Error.h"
#include "common/ui/Fonts.h"
#include "common/ui/Guard.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "serial/u_fSerialNo.h"
#include "serial/u_fSerialNoImportCorvane.h"
#include "ui_u_fMenuSerialNo.h"

namespace vantrel {

TfMenuSerialNo* fMenuSerialNo = nullptr;

namespace {

// Shows a modeless window and brings it to the front.
void showInFront(QWidget* window) {
    if (!window) throw Error("The window has not been created");
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

TfMenuSerialNo::TfMenuSerialNo(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfMenuSerialNo>()) {
    ui_->setupUi(this);
    setFont(ui::pixelFont("Segoe UI", 12));
    for (QLabel* label : {ui_->LabelVersion, ui_->LabelDataBase, ui_->LabelUser})
        label->setFont(ui::pixelFont("Segoe UI", 12, true));

    ui::connectGuarded(ui_->ButtonLogin, &QPushButton::clicked, this,
                       [this] { ButtonLoginClick(); });
    ui::connectGuarded(ui_->ButtonSerialNo, &QPushButton::clicked, this,
                       [this] { ButtonSerialNoClick(); });
    ui::connectGuarded(ui_->ButtonImportSnCorvane, &QPushButton::clicked, this,
                       [this] { ButtonImportSnCorvaneClick(); });

    ui::guard([this] { FormCreate(); });
}

TfMenuSerialNo::~TfMenuSerialNo() = default;

void TfMenuSerialNo::FormCreate() {
    ui_->PanelMenu->hide();
    ui_->LabelDataBase->setText(QString());
    ui_->LabelUser->setText(QString());
}

void TfMenuSerialNo::ButtonLoginClick() {
    if (!frmLogin || !dmCon) throw Error("The sign-in dialog has not been created");
    if (frmLogin->exec() != QDialog::Accepted) return;
    ui_->PanelLoginLeft->hide();
    ui_->PanelMenu->show();
    // The keyboard goes on at the first function, wherever the platform would put the focus
    // back (on Windows, the hidden Login button kept it and Enter signed in again).
    ui_->ButtonSerialNo->setFocus(Qt::OtherFocusReason);
    ui_->LabelDataBase->setText(QString::fromStdString(dmCon->glDataBase));
    ui_->LabelUser->setText(QStringLiteral("User ") + QString::fromStdString(dmCon->glUser));
}

void TfMenuSerialNo::ButtonSerialNoClick() { showInFront(fSerialNo); }

void TfMenuSerialNo::ButtonImportSnCorvaneClick() { showInFront(fSerialNoImportCorvane); }

}  // namespace vantrel

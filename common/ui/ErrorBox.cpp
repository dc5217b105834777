#include "common/ui/ErrorBox.h"

#include <QApplication>
#include <QMessageBox>

#include "common/ui/ApplicationName.h"

namespace vantrel::ui {

namespace {
ErrorRecorder* currentRecorder = nullptr;
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
    return message;
}

void showError(const QString& message, QWidget* parent) {
    const QString text = errorBoxText(message);
    const QString title = applicationName();
    // Over the window whose handler failed, even when another one is the active window (a
    // file dialog just closed hands the activation back to the main window first).
    QWidget* over = parent && parent->isVisible() ? parent->window() : QApplication::activeWindow();
    if (currentRecorder) {
        currentRecorder->texts_.append(text);
        currentRecorder->titles_.append(title);
        currentRecorder->windows_.append(over);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, over);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showApplicationError(const QString& text) {
    const QString title = QStringLiteral("Application Error");
    if (currentRecorder) {
        currentRecorder->texts_.append(text);
        currentRecorder->titles_.append(title);
        currentRecorder->windows_.append(nullptr);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

ErrorRecorder::ErrorRecorder() : outer_(currentRecorder) { currentRecorder = this; }

ErrorRecorder::~ErrorRecorder() { currentRecorder = outer_; }

}  // namespace vantrel::ui

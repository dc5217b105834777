#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel::ui {

// The text the error box shows for a failure's message: a full stop is appended when the
// message's last character has a code greater than that of "." (an empty message stays empty).
QString errorBoxText(const QString& message);

// Shows errorBoxText(message) in a modal box: stop icon, one OK button, the application name
// as its title, over parent's window (else the active window). Returns when the user has
// closed it. While an ErrorRecorder is alive the text goes to the recorder instead and no box
// is shown.
void showError(const QString& message, QWidget* parent = nullptr);

// Shows the box of a failure that ends the program: titled "Application Error", error icon,
// one OK button, modal for the whole application. Recorded like showError() while an
// ErrorRecorder is alive (text as given, no full-stop rule).
void showApplicationError(const QString& text);

// Collects what showError() would have shown while it is alive, so that window tests can read
// the messages instead of blocking on a modal box. Recorders nest; the innermost one records.
class ErrorRecorder {
  public:
    ErrorRecorder();
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    // The shown texts (full-stop rule applied), oldest first.
    const QStringList& texts() const { return texts_; }
    // The box titles, parallel to texts().
    const QStringList& titles() const { return titles_; }
    // The windows the boxes stood over (null: none), parallel to texts().
    const QList<QWidget*>& windows() const { return windows_; }
    void clear() {
        texts_.clear();
        titles_.clear();
        windows_.clear();
    }

  private:
    friend void showError(const QString& message, QWidget* parent);
    friend void showApplicationError(const QString& text);
    QStringList texts_;
    QStringList titles_;
    QList<QWidget*> windows_;
    ErrorRecorder* outer_;
};

}  // namespace vantrel::ui

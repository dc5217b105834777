#pragma once

#include <QAccessible>
#include <QLabel>
#include <QString>

namespace vantrel::ui {

// Sets the text of a label that tells something (a count, a position, a problem) and tells the
// accessibility bus that the label's name changed: such a label has no accessible name of its
// own, so a screen reader reads its text as its name, and QLabel itself does not announce a
// new text. Nothing is sent when the text stays the same.
inline void setLabelText(QLabel* label, const QString& text) {
    if (label->text() == text) return;
    label->setText(text);
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

}  // namespace vantrel::ui

/*
 * Builds the find panel's row of widgets and ties it to the grid view. Each edit of the text goes
 * to setFindText, Enter and the down button to findNext, and the up button to findPrevious. Each
 * findChanged from the view refreshes the status label from findStatusText. An event filter on the
 * box catches Esc, F3 and the arrow and page keys before the line edit sees them. open() and
 * close() pair up: close ends the view's search but leaves the text in the box, and open searches
 * that kept text again.
 */
#include "controls/grid/GridFindPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "common/ui/LabelText.h"
#include "controls/grid/GridTableView.h"

namespace vantrel::grid {

GridFindPanel::GridFindPanel(GridTableView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("findPanel");
    setAccessibleName("Find panel");
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);
    // The ampersand with setBuddy below makes Alt+F put the focus in the box.
    auto* label = new QLabel("&Find:", this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("findText");
    edit_->setAccessibleName("Find");
    edit_->setPlaceholderText("Enter text to search...");
    edit_->setClearButtonEnabled(true);
    label->setBuddy(edit_);
    auto button = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        // Tab focus only: a click on a button leaves the focus in the box, so typing goes on after
        // Previous or Next.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    QToolButton* previous =
        button("findPrevious", QStringLiteral("\u25B2"), "Previous match (Shift+F3)");
    QToolButton* next = button("findNext", QStringLiteral("\u25BC"), "Next match (F3)");
    QToolButton* close =
        button("findClose", QStringLiteral("\u00D7"), "Close the find panel (Esc)");
    status_ = new QLabel(this);
    status_->setObjectName("findStatus");
    // Read as shown ("2 of 5 matches"): its name is its text, and a new text is announced as a
    // change of the name.
    status_->setAccessibleDescription("Matches");
    // Sized for the longest count expected, so the layout does not shift as the text changes.
    status_->setMinimumWidth(
        QFontMetrics(font()).horizontalAdvance("9.999.999 of 9.999.999 matches"));
    layout->addWidget(label);
    layout->addWidget(edit_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(status_);
    layout->addWidget(close);
    // Focusing the panel as a whole puts the focus in the box.
    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    // Every keystroke sets a new find text on the view.
    connect(edit_, &QLineEdit::textChanged, view, &GridTableView::setFindText);
    connect(edit_, &QLineEdit::returnPressed, view, &GridTableView::findNext);
    connect(previous, &QToolButton::clicked, view, &GridTableView::findPrevious);
    connect(next, &QToolButton::clicked, view, &GridTableView::findNext);
    connect(close, &QToolButton::clicked, this, &GridFindPanel::close);
    connect(view, &GridTableView::findChanged, this, &GridFindPanel::refresh);
    QPalette pal = palette();
    // A slightly lighter window colour sets the panel off from the rows; it shows only because of
    // setAutoFillBackground above.
    pal.setColor(QPalette::Window, pal.color(QPalette::Window).lighter(104));
    setPalette(pal);
    // Starts hidden; open() shows it.
    hide();
}

QString GridFindPanel::statusText() const { return status_->text(); }

void GridFindPanel::refresh() { ui::setLabelText(status_, view_->findStatusText()); }

void GridFindPanel::open() {
    show();
    view_->prepareFind();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
    // The box still holds the text from the last time, and textChanged does not fire for an
    // unchanged text, so the search is started here by hand.
    if (!edit_->text().isEmpty()) view_->setFindText(edit_->text());
}

void GridFindPanel::close() {
    // The view's search ends, but the box keeps its text for the next open().
    view_->setFindText(QString());
    hide();
    view_->setFocus(Qt::OtherFocusReason);
}

bool GridFindPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Escape:
                close();
                // Consumed, so neither the line edit nor its parents see the key.
                return true;
            case Qt::Key_F3:
                if (key->modifiers() & Qt::ShiftModifier)
                    view_->findPrevious();
                else
                    view_->findNext();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up:
            case Qt::Key_PageDown:
            case Qt::Key_PageUp:
                // The key itself is swallowed: the press only moves the focus and does not yet
                // step a row.
                view_->setFocus(Qt::OtherFocusReason);  // on to the rows
                return true;
            default:
                break;
        }
    }
    // Every other event goes on to the line edit as usual.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel::grid

#include "common/ui/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "common/ui/BusyWaiter.h"

namespace vantrel::ui {

BusyCursor::BusyCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    discardPendingInput();
}

BusyCursor::~BusyCursor() {
    discardPendingInput();
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace vantrel::ui

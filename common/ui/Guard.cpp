#include "common/ui/Guard.h"

#include <QString>
#include <exception>

#include "common/Error.h"
#include "common/ui/ErrorBox.h"

namespace vantrel::ui {

bool guard(const std::function<void()>& handler, QWidget* parent) noexcept {
    QString message;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {  // vantrel::Error included
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown failure");
    }
    try {
        showError(message, parent);
    } catch (...) {
        // Showing the box failed (out of memory); there is nothing more to tell.
    }
    return false;
}

}  // namespace vantrel::ui

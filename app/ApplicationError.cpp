#include "app/ApplicationError.h"

#include <cxxabi.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "common/ui/ErrorBox.h"

namespace vantrel {

namespace {

QString demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

}  // namespace

QString applicationErrorText(const std::exception_ptr& failure) {
    QString className = QStringLiteral("unknown");
    QString message;
    const void* address = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        className = demangled(typeid(e).name());
        message = QString::fromUtf8(e.what());
        address = &e;
    } catch (...) {
        if (const std::type_info* type = abi::__cxa_current_exception_type())
            className = demangled(type->name());
    }
    const QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString where =
        QStringLiteral("%1")
            .arg(reinterpret_cast<quintptr>(address), 2 * int(sizeof(void*)), 16, QLatin1Char('0'))
            .toUpper();
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(className, module, where, ui::errorBoxText(message));
}

}  // namespace vantrel

#include "common/ui/ApplicationName.h"

#include <QCoreApplication>

namespace vantrel::ui {

QString applicationNameFromPath(const QString& executablePath) {
    qsizetype separator = executablePath.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    separator = std::max(separator, executablePath.lastIndexOf(QLatin1Char('\\')));
#endif
    QString name = executablePath.mid(separator + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

QString applicationName() {
    return applicationNameFromPath(QCoreApplication::applicationFilePath());
}

}  // namespace vantrel::ui

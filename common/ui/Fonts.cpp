#include "common/ui/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace vantrel::ui {

QFont pixelFont(const char* family, int pixels, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    if (bold) font.setBold(true);
    return font;
}

void substituteMissingFonts() {
    const QStringList installed = QFontDatabase::families();
    const auto has = [&](const QString& family) {
        return installed.contains(family, Qt::CaseInsensitive);
    };
    QString narrow;
    for (const char* candidate : {"Arial", "Liberation Sans", "Arimo", "Helvetica"})
        if (has(QString::fromLatin1(candidate))) {
            narrow = QString::fromLatin1(candidate);
            break;
        }
    if (narrow.isEmpty()) return;
    for (const char* family : {"Segoe UI", "Tahoma", "MS Sans Serif"})
        if (!has(QString::fromLatin1(family)))
            QFont::insertSubstitution(QString::fromLatin1(family), narrow);
}

}  // namespace vantrel::ui

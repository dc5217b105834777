#include "common/ui/LocaleSettings.h"

namespace vantrel::ui {

std::string regionalPattern(const QString& qtFormat) {
    QString format = qtFormat.trimmed();
    // Drop a trailing time-zone part and whatever separates it from the time.
    if (format.endsWith(u't')) {
        while (format.endsWith(u't')) format.chop(1);
        while (!format.isEmpty() && !format.back().isLetterOrNumber() && format.back() != u'\'')
            format.chop(1);
    }
    // Quotes only mark literal text in Qt's formats; the text itself stays.
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (ch == u'\'') {
            if (i + 1 < format.size() && format[i + 1] == u'\'') {  // '' is one quote
                out += u'\'';
                ++i;
            }
            continue;
        }
        out += ch;
    }
    return out.toStdString();
}

RegionalSettings regionalSettingsFromLocale(const QLocale& locale) {
    RegionalSettings rs;
    rs.decimalSeparator = locale.decimalPoint().toStdString();
    rs.thousandSeparator = locale.groupSeparator().toStdString();
    // The pattern language has numbers only: a short format that writes month or day names
    // (the C locale's "d MMM yyyy") keeps the numeric default.
    const std::string shortDate = regionalPattern(locale.dateFormat(QLocale::ShortFormat));
    if (shortDate.find("MMM") == std::string::npos && shortDate.find("ddd") == std::string::npos)
        rs.shortDateFormat = shortDate;
    rs.longTimeFormat = regionalPattern(locale.timeFormat(QLocale::LongFormat));
    if (!locale.amText().isEmpty()) rs.amText = locale.amText().toStdString();
    if (!locale.pmText().isEmpty()) rs.pmText = locale.pmText().toStdString();
    // The C and POSIX locales name no language: the common rules.
    const QLocale collation = locale.collation();
    if (collation.language() != QLocale::C && collation.language() != QLocale::AnyLanguage)
        rs.collation = collation.name().toStdString();
    return rs;
}

}  // namespace vantrel::ui

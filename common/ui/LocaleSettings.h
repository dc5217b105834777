#pragma once

#include <QLocale>

#include "common/RegionalSettings.h"

namespace vantrel::ui {

// The workstation's regional settings taken from a locale: its decimal point and digit group
// separator, the language whose rules order texts (none for the C locale), its short date
// format (the default when it writes month or day names), its long time format without a trailing
// time-zone part, and its AM/PM words. Quoted literal text of Qt's formats is written out; true and
// false keep the words of RegionalSettings.
RegionalSettings regionalSettingsFromLocale(const QLocale& locale = QLocale::system());

// A Qt date or time format in the pattern language of RegionalSettings: quotes resolved,
// a time-zone part ("t", "tt", ...) and the separators before it removed at the end.
std::string regionalPattern(const QString& qtFormat);

}  // namespace vantrel::ui

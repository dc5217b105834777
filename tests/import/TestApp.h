#pragma once

#include <QApplication>
#include <QString>

#include "common/RegionalSettings.h"

namespace vantrel::test {

// The one QApplication of a widget test program, created on first use.
inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "vantrel";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A workstation with Romanian regional settings: decimal comma, day.month.year dates.
inline RegionalSettings romanianSettings() {
    RegionalSettings rs;
    rs.decimalSeparator = ",";
    rs.shortDateFormat = "dd.MM.yyyy";
    rs.longTimeFormat = "HH:mm:ss";
    return rs;
}

// The message of a refused change on a protected sheet.
inline const QString kProtectedMessage =
    "The cell that you are trying to change is protected and therefore read-only.";

}  // namespace vantrel::test

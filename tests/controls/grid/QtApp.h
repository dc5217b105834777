#pragma once

#include <QApplication>
#include <QString>
#include <ostream>

// QString in GoogleTest's messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace vantrel::test {

// The application object of a widget test program, made on first use. It is never
// destroyed: tearing Qt down from static destructors at exit crashes in QtGui.
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "grid_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace vantrel::test

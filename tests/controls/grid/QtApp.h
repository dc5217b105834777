#pragma once

#include <QApplication>

namespace vantrel::test {

// The application object of a widget test program, made on first use.
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "grid_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace vantrel::test

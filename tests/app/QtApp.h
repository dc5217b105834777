#pragma once

#include <QApplication>

namespace vantrel::test {

// The one QApplication of a widget test program, made on first use (the platform comes from
// QT_QPA_PLATFORM, offscreen under CTest).
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "vantrel-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace vantrel::test

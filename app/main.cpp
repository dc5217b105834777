#include <QApplication>

#include "app/Startup.h"

int main(int argc, char** argv) {
    // The program reads no command line: Qt is given the program's own name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    return vantrel::runProgram(vantrel::BuiltInSettings::compiled());
}

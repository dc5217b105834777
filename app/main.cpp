#include <QApplication>

#include "app/Startup.h"
#include "common/ui/Fonts.h"
#include "data/pg/Connection.h"

int main(int argc, char** argv) {
    // The program reads no environment for its connections: libpq's variables are dropped
    // before anything connects.
    vantrel::pg::forgetLibpqEnvironment();
    // The program reads no command line: Qt is given the program's own name only.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication application(qtArgc, argv);
    vantrel::ui::substituteMissingFonts();
    return vantrel::runProgram(vantrel::BuiltInSettings::compiled());
}

#pragma once

#include <QString>

namespace vantrel::ui {

// The name by which this program is known: the executable's file name after the last path
// separator, cut before its first ".", every character after the first turned to lower case;
// the first keeps its case ("/usr/bin/vantrel" -> "vantrel", "MyApp.Setup.exe" -> "Myapp").
QString applicationNameFromPath(const QString& executablePath);

// applicationNameFromPath() of the running executable. Needs a QCoreApplication.
QString applicationName();

}  // namespace vantrel::ui

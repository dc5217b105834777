#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "data/BuiltInSettings.h"

namespace vantrel {

class TdmCon;
class TfMenuSerialNo;
class TfrmLogin;
class TfSerialNo;
class TfSerialNoImportCorvane;

// The import window and the browser window of the running program, set at start-up (null
// until then).
extern TfSerialNoImportCorvane* fSerialNoImportCorvane;
extern TfSerialNo* fSerialNo;

// Every window of the program and the data module, created once for the whole run in this
// order: the main window, the data module, the sign-in dialog, the import window, the browser
// window. Each global instance (fMenuSerialNo, dmCon, frmLogin, fSerialNoImportCorvane,
// fSerialNo) is set as soon as its object exists and cleared when the object is released.
// Only the main window is shown; closing it ends the program, closing the others hides them.
class Startup {
  public:
    // Told the global instance's name right after each object is created (a test hook).
    using CreatedHook = std::function<void(std::string_view name)>;

    // Throws whatever a constructor throws; what was created so far is then released again.
    explicit Startup(const BuiltInSettings& builtIn, const CreatedHook& created = {});
    ~Startup();
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;

    TfMenuSerialNo& mainWindow() const { return *menu_; }

  private:
    void release() noexcept;

    // Released in the reverse order of creation.
    std::unique_ptr<TfMenuSerialNo> menu_;
    std::unique_ptr<TdmCon> dm_;
    std::unique_ptr<TfrmLogin> login_;
    std::unique_ptr<TfSerialNoImportCorvane> import_;
    std::unique_ptr<TfSerialNo> browser_;
};

// The program: creates everything (Startup), shows the main window and runs the event loop
// until the main window is closed; returns the exit code. A failure while creating ends the
// program with the "Application Error" box and exit code 1. Needs a QApplication.
int runProgram(const BuiltInSettings& builtIn, const Startup::CreatedHook& created = {});

}  // namespace vantrel

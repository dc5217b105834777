#include "app/Startup.h"

#include <QApplication>

#include "app/ApplicationError.h"
#include "app/u_fMenuSerialNo.h"
#include "common/ui/BusyWaiter.h"
#include "common/ui/ErrorBox.h"
#include "data/u_dmCon.h"
#include "login/u_frmLogin.h"
#include "serial/u_fSerialNo.h"
#include "serial/u_fSerialNoImportCorvane.h"

namespace vantrel {

TfSerialNoImportCorvane* fSerialNoImportCorvane = nullptr;
TfSerialNo* fSerialNo = nullptr;

namespace {

// Creates one object, makes it the global instance and tells the hook.
template <typename T, typename... Args>
void create(std::unique_ptr<T>& owner, T*& global, std::string_view name,
            const Startup::CreatedHook& created, Args&&... args) {
    owner = std::make_unique<T>(std::forward<Args>(args)...);
    global = owner.get();
    if (created) created(name);
}

}  // namespace

Startup::Startup(const BuiltInSettings& builtIn, const CreatedHook& created) {
    try {
        create(menu_, fMenuSerialNo, "fMenuSerialNo", created);
        create(dm_, dmCon, "dmCon", created, builtIn);
        create(login_, frmLogin, "frmLogin", created, *dm_);
        create(import_, fSerialNoImportCorvane, "fSerialNoImportCorvane", created, *dm_);
        create(browser_, fSerialNo, "fSerialNo", created, *dm_);
    } catch (...) {
        release();
        throw;
    }
    // Only the main window keeps the program running.
    for (QWidget* window :
         {static_cast<QWidget*>(login_.get()), static_cast<QWidget*>(import_.get()),
          static_cast<QWidget*>(browser_.get())})
        window->setAttribute(Qt::WA_QuitOnClose, false);
    menu_->setAttribute(Qt::WA_QuitOnClose, true);
}

Startup::~Startup() { release(); }

void Startup::release() noexcept {
    fSerialNo = nullptr;
    browser_.reset();
    fSerialNoImportCorvane = nullptr;
    import_.reset();
    frmLogin = nullptr;
    login_.reset();
    dmCon = nullptr;
    dm_.reset();
    fMenuSerialNo = nullptr;
    menu_.reset();
}

int runProgram(const BuiltInSettings& builtIn, const Startup::CreatedHook& created) {
    // Database calls wait in a local event loop that repaints and can be stopped.
    ui::ProgramWaiter waiter;
    std::unique_ptr<Startup> program;
    try {
        program = std::make_unique<Startup>(builtIn, created);
    } catch (...) {
        ui::showApplicationError(applicationErrorText(std::current_exception()));
        return 1;
    }
    QApplication::setQuitOnLastWindowClosed(true);
    program->mainWindow().show();
    return QApplication::exec();
}

}  // namespace vantrel

#pragma once

#include <memory>
#include <string>

// What the tests need of the system they run on, one file per platform (TestHost_posix.cpp,
// TestHost_windows.cpp).
namespace vantrel::test {

// This process's id.
int processId();

// A new, empty folder in the system's folder for temporary files, its name beginning with
// prefix; throws when none can be made.
std::string makeTempFolder(const std::string& prefix);

// Sets a variable of the process's environment.
void setEnvironment(const std::string& name, const std::string& value);

// Points the user's application-data folder, as the program finds it
// (platform::applicationDataFolder), at folder while it lives. On Linux that is XDG_CONFIG_HOME, of
// this process. On Windows it is the user's AppData shell folder in the registry, which every
// program of the user sees: the test programs that use it take the CTest lock app_data_folder.
class AppDataFolderOverride {
  public:
    explicit AppDataFolderOverride(const std::string& folder);
    ~AppDataFolderOverride();
    AppDataFolderOverride(const AppDataFolderOverride&) = delete;
    AppDataFolderOverride& operator=(const AppDataFolderOverride&) = delete;

  private:
    std::string old_;
    bool hadOld_ = false;
    unsigned long oldType_ = 0;
};

// Points the folder libpq reads the user's files from (the root certificate, the password file)
// at folder while it lives: HOME on Linux, the AppData shell folder on Windows (see
// AppDataFolderOverride).
class LibpqHomeOverride {
  public:
    explicit LibpqHomeOverride(const std::string& folder);
    ~LibpqHomeOverride();
    LibpqHomeOverride(const LibpqHomeOverride&) = delete;
    LibpqHomeOverride& operator=(const LibpqHomeOverride&) = delete;
    // Where libpq looks for the root certificate in that folder.
    std::string rootCertificateFile() const;

  private:
    std::string folder_;
    std::string oldHome_;
    bool hadHome_ = false;
    std::unique_ptr<AppDataFolderOverride> appData_;
};

// A connected TCP socket's options that bound a silent link, as the system reports them; -1
// where the system has no such option or cannot tell it.
struct LinkOptions {
    int keepAlive = -1;
    int idleSeconds = -1;      // before the first keepalive probe
    int intervalSeconds = -1;  // between probes
    int probes = -1;
    int userTimeoutMs = -1;  // for data sent and not acknowledged
};
LinkOptions linkOptions(long long socket);

}  // namespace vantrel::test

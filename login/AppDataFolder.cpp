#include "login/AppDataFolder.h"

#include <cstdlib>

#include "common/Error.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#endif

namespace vantrel {

#ifdef _WIN32

namespace {
std::string toUtf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}
}  // namespace

std::string applicationDataFolder() {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        throw Error("The application-data folder of this user cannot be determined");
    return toUtf8(path);
}

std::string applicationDataFile(const std::string& fileName) {
    return applicationDataFolder() + "\\" + fileName;
}

#else

std::string applicationDataFolder() {
    // The XDG base-directory rules: a relative XDG_CONFIG_HOME is to be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return config;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    throw Error(
        "The application-data folder cannot be determined: neither XDG_CONFIG_HOME nor HOME "
        "is set to an absolute path");
}

std::string applicationDataFile(const std::string& fileName) {
    std::string folder = applicationDataFolder();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/" + fileName;
}

#endif

}  // namespace vantrel

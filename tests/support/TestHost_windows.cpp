#include <winsock2.h>
// (after winsock2.h)
#include <process.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tests/support/TestHost.h"

namespace vantrel::test {

int processId() { return static_cast<int>(GetCurrentProcessId()); }

std::string makeTempFolder(const std::string& prefix) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const auto start = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = base / (prefix + std::to_string(processId()) + "-" +
                                                   std::to_string((start + attempt) % 1000000007));
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) return path.generic_string();
    }
    throw std::runtime_error("cannot make a folder like " + (base / prefix).generic_string());
}

void setEnvironment(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

namespace {

constexpr const wchar_t* shellFolders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

HKEY openShellFolders() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, shellFolders, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the user's shell folders in the registry");
    return key;
}

}  // namespace

// The value is kept as its bytes: a UTF-16 text, written back as it was.
AppDataFolderOverride::AppDataFolderOverride(const std::string& folder) {
    const HKEY key = openShellFolders();
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, L"AppData", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        old_.resize(size);
        if (RegQueryValueExW(key, L"AppData", nullptr, &type, reinterpret_cast<BYTE*>(old_.data()),
                             &size) == ERROR_SUCCESS) {
            old_.resize(size);
            hadOld_ = true;
            oldType_ = type;
        }
    }
    std::wstring path = std::filesystem::path(folder).make_preferred().wstring();
    const LONG set =
        RegSetValueExW(key, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) throw std::runtime_error("cannot set the AppData shell folder");
}

AppDataFolderOverride::~AppDataFolderOverride() {
    const HKEY key = openShellFolders();
    if (hadOld_)
        RegSetValueExW(key, L"AppData", 0, oldType_, reinterpret_cast<const BYTE*>(old_.data()),
                       static_cast<DWORD>(old_.size()));
    else
        RegDeleteValueW(key, L"AppData");
    RegCloseKey(key);
}

LibpqHomeOverride::LibpqHomeOverride(const std::string& folder)
    : folder_(folder), appData_(std::make_unique<AppDataFolderOverride>(folder)) {}

LibpqHomeOverride::~LibpqHomeOverride() = default;

std::string LibpqHomeOverride::rootCertificateFile() const {
    return folder_ + "/postgresql/root.crt";
}

// Windows reports whether keepalives are on; the times libpq sets (SIO_KEEPALIVE_VALS) cannot be
// read back, and there is no user timeout.
LinkOptions linkOptions(long long socket) {
    LinkOptions o;
    DWORD value = 0;
    int size = sizeof value;
    if (getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_KEEPALIVE,
                   reinterpret_cast<char*>(&value), &size) == 0)
        o.keepAlive = value ? 1 : 0;
    return o;
}

}  // namespace vantrel::test

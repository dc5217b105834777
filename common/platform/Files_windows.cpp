#include <windows.h>

#include <algorithm>
#include <random>

#include "common/Error.h"
#include "common/ScopeExit.h"
#include "common/platform/Files.h"
#include "common/platform/Wide_windows.h"

namespace vantrel::platform {

namespace {

[[noreturn]] void fail(const std::string& what, DWORD error = GetLastError()) {
    throw Error(what + ": " + systemMessage(error));
}

// A new file of a name not taken yet: prefix + random digits.
HANDLE createNew(const std::string& prefix, DWORD attributes, std::string& name) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + std::to_string(random() % 1000000000u);
        HANDLE h = CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               attributes, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::FILE* openFile(const std::string& path, const char* mode) {
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
}

std::string readWholeFile(const std::string& path) {
    // Read-only, and shared every way: a spreadsheet program that has the workbook open keeps
    // reading, writing, renaming or deleting it.
    HANDLE h = CreateFileW(
        wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail("Cannot open file \"" + path + "\"");
    const ScopeExit closeFile([h] { CloseHandle(h); });
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0)
        bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr))
            fail("Cannot read file \"" + path + "\"");
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

void replaceFileDurably(const std::string& path, std::string_view content) {
    const std::string what = "Cannot write " + path;
    std::string temporary;
    HANDLE h = createNew(path + ".", FILE_ATTRIBUTE_NORMAL, temporary);
    if (h == INVALID_HANDLE_VALUE) fail(what);
    // Until the move has succeeded, any failure takes the new file away again.
    ScopeExit removeNewFile([&] {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        DeleteFileW(wide(temporary).c_str());
    });
    for (std::size_t done = 0; done < content.size();) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(h, content.data() + done, chunk, &n, nullptr)) fail(what);
        if (n == 0) fail(what, ERROR_WRITE_FAULT);
        done += n;
    }
    if (!FlushFileBuffers(h)) fail(what);
    const BOOL closed = CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    if (!closed) fail(what);
    if (!MoveFileExW(wide(temporary).c_str(), wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(what);
    removeNewFile.release();
}

FileBeside::FileBeside(const std::string& target) : target_(target) {
    const std::size_t slash = target.find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    HANDLE h = createNew(dir + "." + base + ".", FILE_ATTRIBUTE_HIDDEN, path_);
    if (h == INVALID_HANDLE_VALUE) {
        path_.clear();
        fail("Cannot write " + target);
    }
    CloseHandle(h);
}

FileBeside::~FileBeside() {
    if (!path_.empty()) DeleteFileW(wide(path_).c_str());
}

void FileBeside::commit() {
    const std::wstring from = wide(path_);
    if (!MoveFileExW(from.c_str(), wide(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("Cannot write " + target_);
    // The file was hidden while it was being written.
    const std::wstring to = wide(target_);
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(to.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    path_.clear();
}

std::string programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // a long path: try again with room for it
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return {};
    return utf8(path.data(), static_cast<int>(separator));
}

}  // namespace vantrel::platform

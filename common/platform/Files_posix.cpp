#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/Error.h"
#include "common/ScopeExit.h"
#include "common/platform/Files.h"

namespace vantrel::platform {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw Error(what + ": " + std::strerror(error));
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::FILE* openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::string readWholeFile(const std::string& path) {
    // Read-only and unlocked: other programs may keep reading and writing the file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open file \"" + path + "\"", errno);
    const ScopeExit closeFile([fd] { ::close(fd); });
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("Cannot read file \"" + path + "\"", errno);
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

void replaceFileDurably(const std::string& path, std::string_view content) {
    const std::string what = "Cannot write " + path;
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) fail(what, errno);
    // Until the rename has succeeded, any failure takes the new file away again.
    ScopeExit removeNewFile([&] {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
    });
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(what, errno);
        if (n == 0) fail(what, EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(what, errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(what, errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(what, errno);
    removeNewFile.release();
    // The rename itself reaches the disk with the folder's entry.
    const int folderFd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

FileBeside::FileBeside(const std::string& target) : target_(target) {
    const std::size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string name = dir + "." + base + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("Cannot write " + target, errno);
    // The permissions a newly created file gets, not mkstemp's owner-only ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    path_ = name;
}

FileBeside::~FileBeside() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

void FileBeside::commit() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) fail("Cannot write " + target_, errno);
    path_.clear();
}

std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return folderOf(path);
}

}  // namespace vantrel::platform

#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Files as the program reads and writes them, whatever the platform. Paths are UTF-8 (a user
// folder named "Ștefan" or with spaces is a path like any other). Failures throw vantrel::Error
// with the path and the system's reason.
namespace vantrel::platform {

// The whole file, read without locking it: another program (a spreadsheet program that has the
// workbook open) may keep reading, writing, renaming or deleting it meanwhile.
// "Cannot open file "<path>": <reason>" or "Cannot read file "<path>": <reason>".
std::string readWholeFile(const std::string& path);

// The folder of the running program's executable (UTF-8, without a trailing separator); an
// installed program finds the files installed beside it there. Empty when it cannot be told.
std::string programFolder();

// fopen for a UTF-8 path; nullptr with errno set when it cannot be opened.
std::FILE* openFile(const std::string& path, const char* mode);

// Puts content in path's place so that a failure at any point leaves path as it was: written to
// a new file beside it (a short write, a full disk or a file-size limit is an error, never a
// shorter file), flushed to the disk, then moved over path, the move itself made durable.
// "Cannot write <path>: <reason>".
void replaceFileDurably(const std::string& path, std::string_view content);

// A new, empty, hidden file beside a target, for a writer that fills it by its path and then
// puts it in the target's place with commit(). Until then the target is untouched; a file not
// committed is removed. "Cannot write <target>: <reason>".
class FileBeside {
  public:
    explicit FileBeside(const std::string& target);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    const std::string& path() const { return path_; }
    void commit();

  private:
    std::string target_, path_;
};

}  // namespace vantrel::platform

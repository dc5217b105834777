#pragma once

namespace vantrel::platform {

// While it lives, the C library's number functions (printf, strtod) on this thread write and
// read numbers with a full stop, whatever the process's LC_NUMERIC. For libraries that write
// files with them (libxlsxwriter): the toolkit sets the process's locale from the environment,
// and a workbook must hold "1.5" under every regional setting.
class CNumericScope {
  public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

  private:
    void* previous_ = nullptr;
    void* own_ = nullptr;
};

}  // namespace vantrel::platform

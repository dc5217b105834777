#pragma once

#include <string>
#include <string_view>

namespace vantrel::workbook {

// The texts of cells and shared strings as the file stores them.
class XString {
  public:
    // Decodes the _xHHHH_ escapes (UTF-16 code units, surrogate pairs joined) and replaces
    // every byte sequence that is not valid UTF-8 (and every lone surrogate) with U+FFFD.
    // Returns raw itself when nothing changes, else a view of scratch.
    static std::string_view clean(std::string_view raw, std::string& scratch, bool escapes = true);
};

}  // namespace vantrel::workbook

#pragma once

#include <cstddef>
#include <string>

namespace vantrel::workbook {

// A stream of bytes read in pieces.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to capacity bytes into buffer; 0 only at the end of the stream.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // The name used in messages about the stream's content.
    virtual const std::string& name() const = 0;
};

}  // namespace vantrel::workbook

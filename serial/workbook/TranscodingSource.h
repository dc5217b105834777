#pragma once

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/workbook/ByteSource.h"

namespace vantrel::workbook {

// The bytes of a stream written in another encoding than UTF-8, read as UTF-8 through
// iconv. A byte sequence the encoding does not define reads as U+FFFD, one code unit at a
// time, as does a sequence cut short by the end of the stream.
class TranscodingSource : public ByteSource {
  public:
    // encoding: an iconv name; unitSize: the bytes of one code unit (1, or 2 for UTF-16);
    // head: bytes already read from source, which come first.
    TranscodingSource(ByteSource& source, const char* encoding, std::size_t unitSize,
                      std::string_view head);
    ~TranscodingSource() override;
    TranscodingSource(const TranscodingSource&) = delete;
    TranscodingSource& operator=(const TranscodingSource&) = delete;

    std::size_t read(char* buffer, std::size_t capacity) override;
    const std::string& name() const override { return source_.name(); }

    // The iconv name and code unit size of the encoding of a part, from its first bytes
    // (a byte order mark, UTF-16 markup, or the XML declaration's encoding), or nullptr
    // when the part is UTF-8 (or declares an encoding this reader does not decode).
    // bomSize tells how many bytes of head are a byte order mark to skip.
    static const char* detect(std::string_view head, std::size_t& unitSize, std::size_t& bomSize);

  private:
    bool decodeMore();
    bool decodeByTable();

    ByteSource& source_;
    iconv_t cd_;
    std::size_t unitSize_;
    std::vector<char> in_, out_;
    std::size_t inBegin_ = 0, inEnd_ = 0, outBegin_ = 0, outEnd_ = 0;
    bool sourceEnd_ = false;
    struct Utf8 {
        char bytes[4] = {};
        std::uint8_t length = 0;
    };
    Utf8 table_[256];
};

}  // namespace vantrel::workbook

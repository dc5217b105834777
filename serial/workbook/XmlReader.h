#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/workbook/ByteSource.h"

namespace vantrel::workbook {

// A pull reader of XML streams, made for the parts of a workbook: elements, attributes, text
// and CDATA, with comments and processing instructions skipped. A stream in UTF-16 (told by
// its byte order mark or its first character) or declaring a single-byte encoding
// (ISO-8859-x, windows-125x) is read as UTF-8; every other stream is taken as UTF-8. It refuses
// document type declarations (so no entity is ever defined or expanded), knows only the five
// predefined entities and character references, checks that tags nest and close, and bounds the
// depth. Names are given without their namespace prefix. Views stay valid until the next call.
class XmlReader {
  public:
    enum class Token { Start, End, Text, Eof };
    struct Attribute {
        std::string_view name;  // local name
        std::string_view raw;   // value as written (entities not yet decoded)
    };

    explicit XmlReader(ByteSource& source);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    Token next();
    // Start/End: the element's local name. Text: the decoded text.
    std::string_view name() const { return name_; }
    std::string_view text() const { return text_; }
    // Start: the attributes.
    const std::vector<Attribute>& attributes() const { return attrs_; }
    // The decoded value of an attribute of the current Start; false when it is absent.
    bool attribute(std::string_view localName, std::string_view& value);
    int depth() const { return static_cast<int>(stackLengths_.size()); }
    // Skips to the End of the current element (call right after its Start).
    void skipElement();

    [[noreturn]] void fail(const std::string& what) const;

    // --- Direct access, for a scanner made for one kind of content (a sheet's cells) ----
    // Such a scanner reads the unread bytes itself and hands back to next() whatever it does
    // not recognise, so the reader's checks still apply to that. Only between tokens: not
    // while the End of an empty element is still to come.
    bool atTokenBoundary() const { return !pendingEnd_ && started_; }
    const char* unreadBegin() const { return buf_.data() + pos_; }
    const char* unreadEnd() const { return buf_.data() + end_; }
    // Marks the bytes before p as read.
    void consumeTo(const char* p) { pos_ = static_cast<std::size_t>(p - buf_.data()); }
    // Reads more of the part after the unread bytes (which may move); false at its end.
    bool readMore() { return fill(pos_); }
    // The qualified name of the innermost open element.
    std::string_view openName() const {
        return stackLengths_.empty() ? std::string_view()
                                     : std::string_view(stackNames_)
                                           .substr(stackNames_.size() - stackLengths_.back());
    }
    // An element the scanner opened or closed itself.
    void pushOpen(std::string_view qname);
    void popOpen();

    static constexpr int kMaxDepth = 256;
    // The longest tag, text, comment or CDATA section, and the most attributes of a tag.
    static constexpr std::size_t kMaxToken = std::size_t{16} << 20;
    static constexpr std::size_t kMaxAttributes = 65536;

  private:
    bool fill(std::size_t keepFrom);
    void detectEncoding();
    bool parseTag();
    std::string_view decode(std::string_view raw, std::string& scratch);

    ByteSource& source_;
    ByteSource* input_;  // source_, or decoder_ over it
    std::unique_ptr<ByteSource> decoder_;
    bool detected_ = false;
    std::uint32_t fills_ = 0, stalled_ = 0;
    std::uint64_t lastFillAt_ = ~std::uint64_t{0};
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    std::uint64_t consumed_ = 0;  // bytes dropped from the front of the buffer so far

    std::string_view name_, text_;
    std::vector<Attribute> attrs_;
    std::string textScratch_, attrScratch_;
    bool pendingEnd_ = false;
    Token lastKind_ = Token::Eof;
    std::string stackNames_;  // qualified names of the open elements, one after another
    std::vector<std::uint32_t> stackLengths_;
    bool started_ = false;
};

}  // namespace vantrel::workbook

#include "serial/workbook/TranscodingSource.h"

#include <cerrno>
#include <cstring>

#include "common/Error.h"

namespace vantrel::workbook {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The value of the encoding pseudo-attribute of an XML declaration at the start of head,
// or an empty view.
std::string_view declaredEncoding(std::string_view head) {
    if (head.substr(0, 5) != "<?xml") return {};
    std::size_t end = head.find("?>");
    if (end == std::string_view::npos) return {};
    std::string_view decl = head.substr(0, end);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    std::size_t p = at + 8;
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\r' ||
                               decl[p] == '\n' || decl[p] == '='))
        ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return {};
    std::size_t close = decl.find(decl[p], p + 1);
    if (close == std::string_view::npos) return {};
    return decl.substr(p + 1, close - p - 1);
}

// The iconv name of a declared single-byte encoding this reader decodes: ISO-8859-1 to -16
// and windows-1250 to -1258, under their usual spellings; nullptr for any other.
const char* singleByteEncoding(std::string_view declared) {
    static const char* const kIso[] = {
        nullptr,      "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",
        "ISO-8859-6", "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
        nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16"};
    static const char* const kWindows[] = {"WINDOWS-1250", "WINDOWS-1251", "WINDOWS-1252",
                                           "WINDOWS-1253", "WINDOWS-1254", "WINDOWS-1255",
                                           "WINDOWS-1256", "WINDOWS-1257", "WINDOWS-1258"};
    std::string name;
    for (char c : declared)
        if (c != '-' && c != '_' && c != ' ') name += upper(c);
    auto number = [&name](std::size_t from, int& out) {
        if (from >= name.size() || name.size() - from > 2) return false;
        out = 0;
        for (std::size_t i = from; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
            out = out * 10 + (name[i] - '0');
        }
        return true;
    };
    int n;
    if (name.rfind("ISO8859", 0) == 0 && number(7, n) && n >= 1 && n <= 16) return kIso[n];
    if (name == "LATIN1") return kIso[1];
    if (name == "LATIN2") return kIso[2];
    for (std::string_view prefix : {"WINDOWS", "CP"}) {
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 4 &&
            name.compare(prefix.size(), 3, "125") == 0 && number(prefix.size() + 3, n) &&
            n <= 8)  // windows-1259 is no encoding
            return kWindows[n];
    }
    return nullptr;
}

}  // namespace

const char* TranscodingSource::detect(std::string_view head, std::size_t& unitSize,
                                      std::size_t& bomSize) {
    bomSize = 0;
    unitSize = 2;
    auto starts = [head](std::string_view with) { return head.substr(0, with.size()) == with; };
    if (starts("\xEF\xBB\xBF")) {
        bomSize = 3;  // UTF-8, whatever a declaration after it says
        return nullptr;
    }
    if (starts(std::string_view("\xFF\xFE", 2))) {
        bomSize = 2;
        return "UTF-16LE";
    }
    if (starts(std::string_view("\xFE\xFF", 2))) {
        bomSize = 2;
        return "UTF-16BE";
    }
    // UTF-16 without a byte order mark shows itself by its first character, "<".
    if (starts(std::string_view("<\0?\0", 4)) || starts(std::string_view("<\0", 2)))
        return "UTF-16LE";
    if (starts(std::string_view("\0<\0?", 4)) || starts(std::string_view("\0<", 2)))
        return "UTF-16BE";
    unitSize = 1;
    return singleByteEncoding(declaredEncoding(head));
}

TranscodingSource::TranscodingSource(ByteSource& source, const char* encoding, std::size_t unitSize,
                                     std::string_view head)
    : source_(source), unitSize_(unitSize) {
    cd_ = iconv_open("UTF-8", encoding);
    if (cd_ == reinterpret_cast<iconv_t>(-1))
        throw Error("The workbook is damaged: " + source.name() + ": the encoding " + encoding +
                    " cannot be decoded on this system");
    in_.resize(std::max<std::size_t>(64 * 1024, head.size()));
    out_.resize(256 * 1024);
    std::memcpy(in_.data(), head.data(), head.size());
    inEnd_ = head.size();
    if (unitSize_ == 1) {
        // A single-byte encoding: what iconv makes of each byte, looked up from then on.
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b), out[8];
            char* inPtr = &in;
            char* outPtr = out;
            std::size_t inLeft = 1, outLeft = sizeof out;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            Utf8& u = table_[static_cast<std::size_t>(b)];
            if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
                outPtr - out > 4 || outPtr == out) {
                std::memcpy(u.bytes, kReplacement, 3);
                u.length = 3;
            } else {
                u.length = static_cast<std::uint8_t>(outPtr - out);
                std::memcpy(u.bytes, out, u.length);
            }
        }
    }
}

// Decodes a single-byte encoding through the table: up to a quarter of the output's room of
// input, so that every byte fits.
bool TranscodingSource::decodeByTable() {
    outBegin_ = outEnd_ = 0;
    if (inBegin_ == inEnd_) {
        if (sourceEnd_) return false;
        inBegin_ = 0;
        inEnd_ = source_.read(in_.data(), in_.size());
        if (inEnd_ == 0) {
            sourceEnd_ = true;
            return false;
        }
    }
    const std::size_t n = std::min(inEnd_ - inBegin_, out_.size() / 4);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(in_.data()) + inBegin_;
    char* out = out_.data();
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        if (c < 0x80) {
            out[o++] = static_cast<char>(c);
        } else {
            const Utf8& u = table_[c];
            std::memcpy(out + o, u.bytes, 4);
            o += u.length;
        }
    }
    inBegin_ += n;
    outEnd_ = o;
    return true;
}

TranscodingSource::~TranscodingSource() { iconv_close(cd_); }

std::size_t TranscodingSource::read(char* buffer, std::size_t capacity) {
    while (outBegin_ == outEnd_)
        if (!(unitSize_ == 1 ? decodeByTable() : decodeMore())) return 0;
    std::size_t n = std::min(capacity, outEnd_ - outBegin_);
    std::memcpy(buffer, out_.data() + outBegin_, n);
    outBegin_ += n;
    return n;
}

// Decodes what the input holds into the empty output, reading more input first when it
// holds less than a code point can take. False at the end of the stream.
bool TranscodingSource::decodeMore() {
    outBegin_ = outEnd_ = 0;
    if (inEnd_ - inBegin_ < 8 && !sourceEnd_) {
        std::memmove(in_.data(), in_.data() + inBegin_, inEnd_ - inBegin_);
        inEnd_ -= inBegin_;
        inBegin_ = 0;
        while (inEnd_ < in_.size()) {
            std::size_t n = source_.read(in_.data() + inEnd_, in_.size() - inEnd_);
            if (n == 0) {
                sourceEnd_ = true;
                break;
            }
            inEnd_ += n;
        }
    }
    if (inBegin_ == inEnd_) return false;
    char* inPtr = in_.data() + inBegin_;
    std::size_t inLeft = inEnd_ - inBegin_;
    char* outPtr = out_.data();
    std::size_t outLeft = out_.size() - sizeof kReplacement;  // room for one replacement
    std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    inBegin_ = static_cast<std::size_t>(inPtr - in_.data());
    outEnd_ = static_cast<std::size_t>(outPtr - out_.data());
    // An undefined sequence, or one the stream's end cuts short: one replacement character
    // for its first code unit (or for what is left).
    bool replace = error == EILSEQ || (error == EINVAL && sourceEnd_) ||
                   (error == EINVAL && inEnd_ - inBegin_ >= 8);
    if (replace) {
        std::memcpy(out_.data() + outEnd_, kReplacement, 3);
        outEnd_ += 3;
        inBegin_ += std::min(unitSize_, inEnd_ - inBegin_);
    }
    return true;
}

}  // namespace vantrel::workbook

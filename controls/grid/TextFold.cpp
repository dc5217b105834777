/*
 * Matches a needle text against UTF-8 or QString values without regard to letter case, with a fast
 * path for ASCII. FoldedText case-folds its needle once when it is constructed, and init records
 * whether the folded needle is all ASCII, keeping a byte copy in that case. Each query tests the
 * value with isAscii: when both sides are ASCII it compares bytes after lowering the value's
 * letters, and otherwise it decodes and folds the value and compares QStrings. An empty needle is
 * in, and a prefix of, every value, but find reports no match for it.
 */
#include "controls/grid/TextFold.h"

#include <cstring>

namespace vantrel::grid {

namespace {

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Offset of a lower-case ASCII needle in an ASCII value, -1 when absent. The first letter is
// looked for in both cases with memchr.
std::ptrdiff_t asciiFind(std::string_view hay, std::string_view needle) {
    const std::size_t n = needle.size();
    // A needle longer than the value cannot match, and this check also keeps last from pointing
    // before begin.
    if (n > hay.size()) return -1;
    // The needle must be non-empty; in() returns before calling here when it is empty.
    const char first = needle[0];
    const char upper = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    const char* begin = hay.data();
    const char* last = begin + (hay.size() - n);
    for (const char* p = begin; p <= last; ++p) {
        // The next place the first letter stands, in either case.
        const char* a =
            static_cast<const char*>(std::memchr(p, first, static_cast<std::size_t>(last - p) + 1));
        const char* b = upper == first ? nullptr
                                       : static_cast<const char*>(std::memchr(
                                             p, upper, static_cast<std::size_t>(last - p) + 1));
        if (!a && !b) return -1;
        // This jumps p to the earlier hit, and after a failed compare the loop's ++p resumes one
        // byte past it; e.g. needle "ab" in "xAb" hits 'A' at 1, k reaches 2, and 1 is returned.
        p = !a ? b : !b ? a : std::min(a, b);
        std::size_t k = 1;
        while (k < n && lowerAscii(p[k]) == needle[k]) ++k;
        if (k == n) return p - begin;
    }
    return -1;
}

QString fold(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toCaseFolded();
}

}  // namespace

bool isAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    // This tests eight bytes per word, where any set high bit marks a non-ASCII byte; memcpy
    // avoids an unaligned read.
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ull) return false;
        p += 8;
        n -= 8;
    }
    while (n--)
        if (static_cast<unsigned char>(*p++) & 0x80) return false;
    return true;
}

FoldedText::FoldedText(std::string_view utf8) : folded_(fold(utf8)) { init(); }

FoldedText::FoldedText(const QString& text) : folded_(text.toCaseFolded()) { init(); }

void FoldedText::init() {
    isAscii_ = true;
    for (QChar c : folded_)
        if (c.unicode() >= 0x80) isAscii_ = false;
    // ascii_ stays empty for a non-ASCII needle; every ASCII branch checks isAscii_ before reading
    // it.
    if (isAscii_) ascii_ = folded_.toStdString();
}

bool FoldedText::in(std::string_view value) const {
    if (folded_.isEmpty()) return true;
    if (isAscii(value)) {
        // An ASCII value folds to ASCII: it holds no match for a needle that is not ASCII.
        return isAscii_ && asciiFind(value, ascii_) >= 0;
    }
    return fold(value).contains(folded_);
}

bool FoldedText::in(const QString& value) const {
    return folded_.isEmpty() || value.toCaseFolded().contains(folded_);
}

bool FoldedText::equals(std::string_view value) const {
    if (isAscii(value)) {
        // ASCII lowering maps byte to byte, so the lengths must be equal before the letters are
        // compared.
        if (!isAscii_ || value.size() != ascii_.size()) return false;
        for (std::size_t i = 0; i < value.size(); ++i)
            if (lowerAscii(value[i]) != ascii_[i]) return false;
        return true;
    }
    return fold(value) == folded_;
}

bool FoldedText::prefixOf(std::string_view value) const {
    if (folded_.isEmpty()) return true;
    if (isAscii(value)) {
        if (!isAscii_ || value.size() < ascii_.size()) return false;
        for (std::size_t i = 0; i < ascii_.size(); ++i)
            if (lowerAscii(value[i]) != ascii_[i]) return false;
        return true;
    }
    return fold(value).startsWith(folded_);
}

bool FoldedText::prefixOf(const QString& value) const {
    return folded_.isEmpty() || value.toCaseFolded().startsWith(folded_);
}

bool FoldedText::find(const QString& value, qsizetype from, qsizetype& start,
                      qsizetype& length) const {
    if (folded_.isEmpty()) return false;
    // Simple case folding keeps every character's length, so positions carry over.
    const qsizetype at = value.toCaseFolded().indexOf(folded_, from);
    if (at < 0) return false;
    start = at;
    length = folded_.size();
    return true;
}

}  // namespace vantrel::grid

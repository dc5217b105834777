#include "serial/workbook/XString.h"

#include <cstdint>
#include <cstring>

#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// The code unit of an _xHHHH_ escape at s[i], or -1.
int escapeAt(std::string_view s, std::size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    int v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        char c = s[k];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// Length of the valid UTF-8 sequence at s[i] and its code point, or 0.
std::size_t utf8At(std::string_view s, std::size_t i, std::uint32_t& cp) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

// True when s is ASCII without "_" (when escapes count): nothing to decode or replace.
// Eight bytes at a time: a byte with its high bit set, or a byte equal to '_', in a word.
bool isPlain(std::string_view s, bool escapes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const std::uint64_t underscores = escapes ? kOnes * '_' : 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        if (w & kHigh) return false;
        std::uint64_t x = w ^ underscores;  // zero bytes where w holds '_'
        if (escapes && ((x - kOnes) & ~x & kHigh) != 0) return false;
    }
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || (escapes && c == '_')) return false;
    }
    return true;
}

}  // namespace

std::string_view XString::clean(std::string_view raw, std::string& scratch, bool escapes) {
    if (isPlain(raw, escapes)) return raw;
    // Most texts that are not plain ASCII are valid UTF-8 without escapes: check that first,
    // without copying.
    for (std::size_t i = 0;;) {
        if (i == raw.size()) return raw;
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < 0x80 && (c != '_' || !escapes)) {
            ++i;
            continue;
        }
        if (c == '_' && escapeAt(raw, i) >= 0) break;
        std::uint32_t cp;
        std::size_t n = c == '_' ? 1 : utf8At(raw, i, cp);
        if (n == 0) break;
        i += n;
    }
    scratch.clear();
    scratch.reserve(raw.size());
    std::size_t i = 0;
    bool changed = false;
    while (i < raw.size()) {
        int unit = escapes ? escapeAt(raw, i) : -1;
        if (unit >= 0) {
            changed = true;
            std::uint32_t cp = static_cast<std::uint32_t>(unit);
            i += 7;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                int low = escapeAt(raw, i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) +
                         (static_cast<std::uint32_t>(low) - 0xDC00);
                    i += 7;
                } else {
                    cp = kReplacement;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = kReplacement;
            }
            formula::Utf8::append(scratch, cp);
            continue;
        }
        std::uint32_t cp;
        std::size_t n = utf8At(raw, i, cp);
        if (n == 0) {
            changed = true;
            formula::Utf8::append(scratch, kReplacement);
            ++i;
            continue;
        }
        scratch.append(raw.substr(i, n));
        i += n;
    }
    if (!changed) return raw;
    return scratch;
}

}  // namespace vantrel::workbook

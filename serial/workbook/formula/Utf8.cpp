#include "serial/workbook/formula/Utf8.h"

#include <vector>

namespace vantrel::workbook::formula {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Token {
    enum Kind : unsigned char { Literal, One, Any } kind;
    char32_t c;
};

std::vector<Token> tokens(std::u32string_view pattern) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern[i];
        if (c == U'~' && i + 1 < pattern.size() &&
            (pattern[i + 1] == U'*' || pattern[i + 1] == U'?' || pattern[i + 1] == U'~')) {
            out.push_back({Token::Literal, pattern[++i]});
        } else if (c == U'*') {
            if (out.empty() || out.back().kind != Token::Any) out.push_back({Token::Any, 0});
        } else if (c == U'?') {
            out.push_back({Token::One, 0});
        } else {
            out.push_back({Token::Literal, c});
        }
    }
    return out;
}

// Greedy matching with one backtrack point per star: linear memory, no recursion.
bool match(const std::vector<Token>& p, std::u32string_view t) {
    std::size_t pi = 0, ti = 0, starP = std::u32string_view::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi].kind == Token::Any) {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi].kind == Token::One || p[pi].c == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::u32string_view::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == Token::Any) ++pi;
    return pi == p.size();
}

}  // namespace

std::u32string Utf8::decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + extra >= s.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + k]);
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

void Utf8::append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string Utf8::encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append(out, c);
    return out;
}

std::size_t Utf8::length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

char32_t Utf8::lower(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs upper/lower at even/odd code points, except 0x130-0x148 and
        // 0x178-0x17E which pair odd/even.
        if (c == 0x130) return U'i';
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
        if (c == 0x178) return 0xFF;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x218 && c <= 0x21B) return (c & 1) ? c : c + 1;   // S and T with comma below
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

char32_t Utf8::upper(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return U'I';
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
        if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x178) return c;
        return (c & 1) ? c - 1 : c;
    }
    if (c >= 0x218 && c <= 0x21B) return (c & 1) ? c - 1 : c;
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

std::string Utf8::toLower(std::string_view s) {
    std::u32string d = decode(s);
    for (char32_t& c : d) c = lower(c);
    return encode(d);
}

std::string Utf8::toUpper(std::string_view s) {
    std::u32string d = decode(s);
    for (char32_t& c : d) c = upper(c);
    return encode(d);
}

std::u32string Utf8::fold(std::string_view s) {
    std::u32string d = decode(s);
    for (char32_t& c : d) c = lower(c);
    return d;
}

int Utf8::compareNoCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    // Fast path over ASCII.
    for (; i < a.size() && i < b.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) break;
        char32_t lx = lower(x), ly = lower(y);
        if (lx != ly) return lx < ly ? -1 : 1;
    }
    if (i == a.size() || i == b.size()) return a.size() == b.size() ? 0 : i == a.size() ? -1 : 1;
    std::u32string fa = fold(a.substr(i)), fb = fold(b.substr(i));
    int r = fa.compare(fb);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool Utf8::equalNoCase(std::string_view a, std::string_view b) { return compareNoCase(a, b) == 0; }

bool Utf8::wildcardMatch(std::u32string_view pattern, std::u32string_view text) {
    return match(tokens(pattern), text);
}

std::size_t Utf8::wildcardFind(std::u32string_view pattern, std::u32string_view text,
                               std::size_t start) {
    std::vector<Token> p = tokens(pattern);
    p.push_back({Token::Any, 0});  // a match of the pattern's start is enough
    for (std::size_t at = start; at <= text.size(); ++at)
        if (match(p, text.substr(at))) return at;
    return std::u32string_view::npos;
}

}  // namespace vantrel::workbook::formula

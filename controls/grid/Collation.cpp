#include "controls/grid/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace vantrel::grid {

Collation::Collation(const std::string& locale) : locale_(locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    buildAsciiTable();
}

void Collation::buildAsciiTable() {
    // 1. One collation element per character, none for those the collation ignores.
    std::array<int32_t, 128> primary{}, secondary{}, tertiary{};
    for (int c = 1; c < 128; ++c) {
        const UChar u = static_cast<UChar>(c);
        UErrorCode status = U_ZERO_ERROR;
        UCollationElements* elements = ucol_openElements(collator_, &u, 1, &status);
        if (U_FAILURE(status)) return;
        int count = 0;
        for (int32_t order;
             (order = ucol_next(elements, &status)) != UCOL_NULLORDER && U_SUCCESS(status);) {
            if (order == 0) continue;
            ++count;
            primary[c] = ucol_primaryOrder(order);
            secondary[c] = ucol_secondaryOrder(order);
            tertiary[c] = ucol_tertiaryOrder(order);
        }
        ucol_closeElements(elements);
        if (count > 1 || U_FAILURE(status)) return;
    }
    // Each level's weights by rank: one byte a character, the order kept.
    auto ranks = [](const std::array<int32_t, 128>& weights, auto set) {
        std::vector<int32_t> distinct(weights.begin(), weights.end());
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        distinct.erase(std::remove(distinct.begin(), distinct.end(), 0), distinct.end());
        for (int c = 0; c < 128; ++c)
            if (weights[c])
                set(c, static_cast<uint8_t>(
                           std::lower_bound(distinct.begin(), distinct.end(), weights[c]) -
                           distinct.begin() + 1));
    };
    ranks(primary, [&](int c, uint8_t r) { ascii_[c].primary = r; });
    ranks(secondary, [&](int c, uint8_t r) { ascii_[c].secondary = r; });
    ranks(tertiary, [&](int c, uint8_t r) { ascii_[c].tertiary = r; });
    // Where every character weighed at the primary level has one secondary weight (and the
    // others none), texts of equal primaries have equal secondaries: that level is left out.
    sameSecondary_ = true;
    for (int c = 1; c < 128; ++c) {
        const bool weighed = ascii_[c].primary != 0;
        if (weighed ? ascii_[c].secondary != ascii_['a'].secondary : ascii_[c].secondary != 0)
            sameSecondary_ = false;
    }
    // 2. The table orders texts as ICU does: every text of one and two characters and a few
    //    thousand longer ones, sorted by their table keys, stand in ICU's order too.
    std::vector<std::string> texts = {""};
    for (int a = 1; a < 128; ++a) texts.emplace_back(1, char(a));
    for (int a = 0x20; a < 0x7f; ++a)
        for (int b = 0x20; b < 0x7f; ++b) texts.push_back({char(a), char(b)});
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    const std::string alphabet = "aAbBsSzZ09 -_.,/'\t";
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        for (unsigned n = 3 + next() % 8; n-- > 0;) {
            const unsigned pick = next();
            t += pick % 4 ? alphabet[pick % alphabet.size()] : char(0x20 + pick % 0x5f);
        }
        texts.push_back(t);
    }
    asciiByTable_ = true;
    std::vector<std::string> keys(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) appendAsciiKey(texts[i], keys[i]);
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const int byTable = keys[order[i - 1]].compare(keys[order[i]]);
        const int byIcu = compare(texts[order[i - 1]], texts[order[i]]);
        if ((byTable < 0) != (byIcu < 0) || (byTable == 0) != (byIcu == 0)) {
            asciiByTable_ = false;
            return;
        }
    }
}

void Collation::appendAsciiKey(std::string_view ascii, std::string& out) const {
    // Primary weights, then secondary, then tertiary, each level ended by a zero (lower than
    // any weight), as ICU's keys are laid out.
    const std::size_t at = out.size();
    out.resize(at + 3 * ascii.size() + 2);
    char* p = out.data() + at;
    for (char ch : ascii)
        if (const uint8_t w = ascii_[static_cast<unsigned char>(ch) & 0x7f].primary) *p++ = char(w);
    *p++ = '\0';
    if (!sameSecondary_) {
        for (char ch : ascii)
            if (const uint8_t w = ascii_[static_cast<unsigned char>(ch) & 0x7f].secondary)
                *p++ = char(w);
    }
    *p++ = '\0';
    for (char ch : ascii)
        if (const uint8_t w = ascii_[static_cast<unsigned char>(ch) & 0x7f].tertiary)
            *p++ = char(w);
    out.resize(static_cast<std::size_t>(p - out.data()));
}

int Collation::compareAscii(std::string_view a, std::string_view b) const {
    // Level by level, the characters without a weight at a level skipped; a text whose
    // weights run out first sorts first, as the zero ending each level of a key does.
    for (int level = 0; level < 3; ++level) {
        if (level == 1 && sameSecondary_) continue;
        const auto weight = [&](char ch) {
            const Weights& w = ascii_[static_cast<unsigned char>(ch) & 0x7f];
            return level == 0 ? w.primary : level == 1 ? w.secondary : w.tertiary;
        };
        std::size_t i = 0, j = 0;
        for (;;) {
            uint8_t wa = 0, wb = 0;
            while (i < a.size() && (wa = weight(a[i])) == 0) ++i;
            while (j < b.size() && (wb = weight(b[j])) == 0) ++j;
            if (wa != wb) return wa < wb ? -1 : 1;
            if (wa == 0) break;  // both at their end
            ++i;
            ++j;
        }
    }
    return 0;
}

Collation::~Collation() {
    if (collator_) ucol_close(collator_);
}

void Collation::appendKey(std::string_view text, std::string& out) const {
    // UTF-16 for ICU: ASCII widened in place, the rest converted.
    UChar stack[128];
    std::vector<UChar> heap;
    UChar* u = stack;
    int32_t length = 0;
    bool ascii = text.size() <= std::size(stack);
    for (std::size_t i = 0; ascii && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c & 0x80)
            ascii = false;
        else
            u[length++] = c;
    }
    if (!ascii) {
        UErrorCode status = U_ZERO_ERROR;
        length = 0;
        u_strFromUTF8Lenient(stack, std::size(stack), &length, text.data(),
                             static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            heap.resize(static_cast<std::size_t>(length));
            status = U_ZERO_ERROR;
            u_strFromUTF8Lenient(heap.data(), length, &length, text.data(),
                                 static_cast<int32_t>(text.size()), &status);
            u = heap.data();
        }
    }
    const std::size_t at = out.size();
    out.resize(at + 64);
    int32_t n = ucol_getSortKey(collator_, u, length, reinterpret_cast<uint8_t*>(&out[at]), 64);
    if (n > 64) {
        out.resize(at + static_cast<std::size_t>(n));
        ucol_getSortKey(collator_, u, length, reinterpret_cast<uint8_t*>(&out[at]), n);
    }
    // The key ends with a zero byte, which orders nothing: leave it out.
    out.resize(at + static_cast<std::size_t>(n > 0 ? n - 1 : 0));
}

int Collation::compare(std::string_view a, std::string_view b) const {
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                            static_cast<int32_t>(b.size()), &status);
}

}  // namespace vantrel::grid

#include "controls/grid/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <vector>

namespace vantrel::grid {

Collation::Collation(const std::string& locale) : locale_(locale) {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale.c_str(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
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

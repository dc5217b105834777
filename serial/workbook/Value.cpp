#include "serial/workbook/Value.h"

#include <array>

namespace vantrel::workbook {
namespace {
constexpr std::array<std::string_view, 7> kLiterals = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                                       "#NAME?", "#NUM!",   "#N/A"};
}

std::string_view errorLiteral(ErrorValue e) { return kLiterals[static_cast<std::size_t>(e)]; }

bool parseErrorLiteral(std::string_view text, ErrorValue& out) {
    for (std::size_t i = 0; i < kLiterals.size(); ++i) {
        std::string_view lit = kLiterals[i];
        if (lit.size() != text.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < lit.size() && same; ++k) {
            char a = text[k];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            same = a == lit[k];
        }
        if (same) {
            out = static_cast<ErrorValue>(i);
            return true;
        }
    }
    return false;
}

}  // namespace vantrel::workbook

// Fuzzes the formula engine on formula text: each input line (up to eight) becomes the formula
// of a cell in a small two-sheet workbook with numbers, texts, dates, errors and other formulas,
// the workbook is recomputed and its texts and payload are taken. Each line is also moved as
// a shared formula would be.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "fuzz/Exercise.h"
#include "fuzz/Package.h"
#include "serial/workbook/Workbook.h"
#include "serial/workbook/formula/Parser.h"

using namespace vantrel::fuzzing;
using vantrel::workbook::Workbook;
using vantrel::workbook::formula::Parser;

namespace {

const Workbook& base() {
    static const Workbook book = Workbook::loadFromMemory(package({}));
    return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Workbook book = base();
    for (int line = 0; line < 8 && !input.empty(); ++line) {
        std::size_t end = input.find('\n');
        std::string_view text = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        // Lines alternate between the two sheets; rows 5.. lie below the data.
        book.setFormula(line % 2, 4 + line, 1 + line, text);
        // A moved reference grows to "#REF!" at most.
        if (Parser::moveReferences(text, 3 - line, line - 2).size() > 3 * text.size() + 8)
            std::abort();
    }
    exercise(book);
    return 0;
}

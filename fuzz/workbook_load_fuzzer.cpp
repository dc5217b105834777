// Fuzzes the whole reader: the bytes of an .xlsx file go to Workbook::loadFromMemory, then
// every cell's text and the active sheet's payload are computed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Error.h"
#include "fuzz/Exercise.h"
#include "serial/workbook/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        vantrel::workbook::Workbook book = vantrel::workbook::Workbook::loadFromMemory(bytes);
        vantrel::fuzzing::exercise(book);
    } catch (const vantrel::Error&) {
        // A refused file is a correct outcome; anything else thrown is a fault.
    }
    return 0;
}

// Fuzzes the XML parts of a workbook inside a valid package, so that mutations reach the XML
// reader and the part parsers rather than the zip layer. The input holds the parts separated
// by the byte 0x01, in this order: sheet1.xml, sharedStrings.xml, styles.xml, workbook.xml,
// sheet2.xml, theme1.xml. Parts the input does not reach keep a small default; an empty one is
// left out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "fuzz/Exercise.h"
#include "fuzz/Package.h"
#include "serial/workbook/Workbook.h"

using namespace vantrel::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::array<std::string, kPartCount> given;
    std::array<const std::string*, kPartCount> parts{};
    for (int p = 0; p < kPartCount; ++p) {
        std::size_t end = input.find('\x01');
        given[p] = std::string(input.substr(0, end));
        parts[p] = &given[p];
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    std::string bytes = package(parts);
    try {
        vantrel::workbook::Workbook book = vantrel::workbook::Workbook::loadFromMemory(bytes);
        exercise(book);
    } catch (const vantrel::Error&) {
    }
    return 0;
}

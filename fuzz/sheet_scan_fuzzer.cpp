// Differential fuzzing of the reader's quick scans: the same worksheet part (or shared
// strings part) is read once with the quick scan that takes the usual shapes straight from
// the buffer and once by the general token loop alone. Both must end alike: the same rows,
// cells, texts and formulas, or the same message. The first input byte chooses the part
// (even: a worksheet, odd: shared strings); the rest is the part.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "serial/workbook/LoadState.h"
#include "serial/workbook/SharedStringsReader.h"
#include "serial/workbook/Sheet.h"
#include "serial/workbook/SheetReader.h"
#include "serial/workbook/StringPool.h"
#include "serial/workbook/XmlReader.h"
#include "serial/workbook/formula/Engine.h"

using namespace vantrel::workbook;

namespace {

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
        std::size_t n = std::min(capacity, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    const std::string& name() const override { return name_; }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::string name_ = "xl/worksheets/sheet1.xml";
};

// Everything a read leaves, written out so that two reads compare as texts.
std::string dump(const Sheet& sheet, const StringPool& strings, const formula::Engine& engine) {
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line,
                  "tab %d formulas %d protected %d widths %.17g %.17g columns %d\n",
                  sheet.tabSelected, sheet.showFormulas, sheet.isProtected,
                  sheet.defaultColumnWidth, sheet.defaultRowHeight, sheet.columnCount);
    out += line;
    for (const ColumnRange& c : sheet.columns) {
        std::snprintf(line, sizeof line, "col %d-%d %.17g %d %d\n", c.first, c.last, c.width,
                      c.hasWidth, c.hidden);
        out += line;
    }
    for (std::size_t p = 0; p < sheet.rows.size(); ++p) {
        const Row& r = sheet.rows[p];
        std::snprintf(line, sizeof line, "row %u %d %.9g %d\n", r.index, r.hasHeight, r.height,
                      r.hidden);
        out += line;
        for (std::size_t k = sheet.rowBegin(p); k < sheet.rowEnd(p); ++k) {
            const Cell& c = sheet.cells[k];
            std::snprintf(line, sizeof line, "  %u t%d s%u ", c.column, static_cast<int>(c.type),
                          c.style);
            out += line;
            switch (c.type) {
                case Cell::Type::Text:
                    out += strings.get(c.id());
                    break;
                case Cell::Type::Formula:
                case Cell::Type::ArrayFormula:
                    out += engine.text(c.id());
                    break;
                case Cell::Type::Number:
                    std::snprintf(line, sizeof line, "%.17g", c.number());
                    out += line;
                    break;
                default:
                    out += std::to_string(c.payload);
            }
            out += '\n';
        }
    }
    return out;
}

std::string readPart(std::string_view part, bool sharedStrings, bool scan) {
    StringPool strings;
    formula::Engine engine;
    LoadState state(strings, engine, part.size());
    const std::string name = sharedStrings ? "xl/sharedStrings.xml" : "xl/worksheets/sheet1.xml";
    MemorySource source(part);
    try {
        XmlReader xml(source);
        if (sharedStrings) {
            SharedStringsReader(state, name, xml, scan).run();
            std::string out = "count " + std::to_string(state.sharedCount) + "\n";
            for (std::uint32_t i = 0; i < strings.size(); ++i) {
                out += strings.get(i);
                out += '\n';
            }
            return out;
        }
        // Shared strings 0 and 1 exist, so that the sheet's references to them read.
        state.addText("zero", false);
        state.addText("one", false);
        state.sharedCount = 2;
        Sheet sheet;
        SheetReader(state, 0, name, sheet, xml, scan).run();
        return dump(sheet, strings, engine);
    } catch (const vantrel::Error& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace

// A message without the byte it names: the quick scan reads a start tag's attributes before it
// checks how deep the elements nest, so it names a later byte of the same tag than the token
// loop; the message is the same.
std::string withoutByte(std::string message) {
    const std::string at = " at byte ";
    const std::size_t p = message.find(at);
    if (p == std::string::npos) return message;
    std::size_t end = p + at.size();
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    return message.erase(p, end - p);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool sharedStrings = data[0] & 1;
    std::string_view part(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string scanned = readPart(part, sharedStrings, true);
    std::string looped = readPart(part, sharedStrings, false);
    if (scanned.starts_with("error ") && looped.starts_with("error ")) {
        scanned = withoutByte(std::move(scanned));
        looped = withoutByte(std::move(looped));
    }
    if (scanned != looped) {
        std::fprintf(stderr,
                     "the quick scan and the token loop differ\n--- scan:\n%s\n--- loop:\n%s\n",
                     scanned.substr(0, 4000).c_str(), looped.substr(0, 4000).c_str());
        std::abort();
    }
    return 0;
}

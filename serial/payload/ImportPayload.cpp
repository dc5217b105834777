#include "serial/payload/ImportPayload.h"

#include <array>

namespace vantrel {
namespace {

// 0: written as it is; otherwise the letter after the reverse solidus ('u' for \u00XX).
constexpr std::array<char, 256> makeEscapes() {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
    t['\b'] = 'b';
    t['\f'] = 'f';
    t['\n'] = 'n';
    t['\r'] = 'r';
    t['\t'] = 't';
    t['"'] = '"';
    t['\\'] = '\\';
    t['/'] = '/';
    return t;
}
constexpr std::array<char, 256> kEscapes = makeEscapes();

// The sheet columns of the four keys, in the order the keys are written.
constexpr int kSerialNo = 3, kCodArt = 15, kDataDoc = 12, kNrDoc = 0;

}  // namespace

void ImportPayload::appendString(std::string& out, std::string_view text) {
    out += '"';
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        char e = kEscapes[static_cast<unsigned char>(*p)];
        if (e == 0) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        out += '\\';
        out += e;
        if (e == 'u') {
            static constexpr char kHex[] = "0123456789abcdef";
            unsigned char c = static_cast<unsigned char>(*p);
            out += "00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out += '"';
}

std::string ImportPayload::build(const workbook::Workbook& book, int sheet,
                                 const RegionalSettings& rs) {
    std::string out;
    int rows = book.sheet(sheet).rowCount();
    out.reserve(2 + static_cast<std::size_t>(rows > 1 ? rows - 1 : 0) * 96);
    write(book, sheet, rs, [&out](std::string_view piece) { out += piece; });
    return out;
}

void ImportPayload::write(const workbook::Workbook& book, int sheet, const RegionalSettings& rs,
                          const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const workbook::Sheet& sh = book.sheet(sheet);
    int n = sh.rowCount();
    std::string out;
    out.reserve(kPiece + 4096);
    out += '[';
    std::string scratch;
    std::size_t pos = 0;  // walks the sheet's existing rows along with the row index
    for (int row = 1; row < n; ++row) {
        while (pos < sh.rows.size() && static_cast<int>(sh.rows[pos].index) < row) ++pos;
        const workbook::Cell* cells[4] = {nullptr, nullptr, nullptr, nullptr};
        if (pos < sh.rows.size() && static_cast<int>(sh.rows[pos].index) == row) {
            for (std::size_t k = sh.rowBegin(pos), e = sh.rowEnd(pos); k < e; ++k) {
                const workbook::Cell& c = sh.cells[k];
                if (c.column == kSerialNo)
                    cells[0] = &c;
                else if (c.column == kCodArt)
                    cells[1] = &c;
                else if (c.column == kDataDoc)
                    cells[2] = &c;
                else if (c.column == kNrDoc)
                    cells[3] = &c;
                else if (c.column > kCodArt)
                    break;
            }
        }
        static constexpr std::string_view kKeys[4] = {
            "{\"serial_no\":", ",\"cod_art\":", ",\"data_doc\":", ",\"nr_doc\":"};
        if (row > 1) out += ',';
        for (int k = 0; k < 4; ++k) {
            out += kKeys[k];
            // An absent cell reads as blank, like a cell the user sees empty.
            appendString(
                out, cells[k] ? book.cellText(sheet, *cells[k], rs, scratch) : std::string_view());
        }
        out += '}';
        if (out.size() >= kPiece) {
            sink(out);
            out.clear();
        }
    }
    out += ']';
    sink(out);
}

}  // namespace vantrel

#include "serial/payload/ImportPayload.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/Error.h"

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

// Writes JSON string text at p, which has room for 6 * text.size() + 2 bytes; returns the end.
char* putString(char* p, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    *p++ = '"';
    // Eight bytes at a time while none of them needs an escape: no byte below 0x20 and no
    // quotation mark, reverse solidus or solidus.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto hasByte = [](std::uint64_t w, unsigned char b) {
        std::uint64_t x = w ^ (kOnes * b);
        return (x - kOnes) & ~x & kHigh;
    };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // A byte below 0x20 (and not 0x80 or above): (b - 0x20) borrows into its high bit.
        std::uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
        if (control | hasByte(w, '"') | hasByte(w, '\\') | hasByte(w, '/')) break;
        std::memcpy(p, &w, 8);
        p += 8;
    }
    for (char ch : text.substr(i)) {
        const char e = kEscapes[static_cast<unsigned char>(ch)];
        if (e == 0) {
            *p++ = ch;
            continue;
        }
        *p++ = '\\';
        *p++ = e;
        if (e == 'u') {
            unsigned char c = static_cast<unsigned char>(ch);
            *p++ = '0';
            *p++ = '0';
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 15];
        }
    }
    *p++ = '"';
    return p;
}

// The payload's bytes, handed on in pieces of about kPiece bytes.
class PieceWriter {
  public:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    explicit PieceWriter(const std::function<void(std::string_view)>& sink)
        : sink_(sink), buf_(kPiece + 4096) {}

    // Room for n more bytes.
    char* reserve(std::size_t n) {
        if (buf_.size() - used_ < n) {
            flush();
            if (buf_.size() < n) buf_.resize(n);
        }
        return buf_.data() + used_;
    }
    void commit(char* end) {
        used_ = static_cast<std::size_t>(end - buf_.data());
        if (used_ >= kPiece) flush();
    }
    void put(std::string_view s) { commit(std::copy(s.begin(), s.end(), reserve(s.size()))); }
    void putString(std::string_view text) {
        commit(vantrel::putString(reserve(text.size() * 6 + 2), text));
    }
    void flush() {
        if (used_ > 0) sink_(std::string_view(buf_.data(), used_));
        used_ = 0;
    }

  private:
    const std::function<void(std::string_view)>& sink_;
    std::vector<char> buf_;
    std::size_t used_ = 0;
};

}  // namespace

void ImportPayload::appendString(std::string& out, std::string_view text) {
    std::size_t size = out.size();
    out.resize(size + text.size() * 6 + 2);
    out.resize(static_cast<std::size_t>(putString(out.data() + size, text) - out.data()));
}

std::string ImportPayload::build(const workbook::Workbook& book, int sheet,
                                 const RegionalSettings& rs, std::size_t maxBytes) {
    // The pieces are kept until the length is known, then copied once into a text of exactly
    // that length: a text grown as it goes would be copied to a larger block near its end and,
    // for a moment, be held twice.
    std::vector<std::string> pieces;
    std::size_t total = 0;
    write(book, sheet, rs, [&](std::string_view piece) {
        if (piece.size() > maxBytes - total)
            throw Error("The data to import is larger than " +
                        (maxBytes % (std::size_t{1} << 30) == 0
                             ? std::to_string(maxBytes >> 30) + " GiB"
                             : std::to_string(maxBytes) + " bytes") +
                        ", more than the server accepts");
        pieces.emplace_back(piece);
        total += piece.size();
    });
    std::string out;
    out.reserve(total);
    for (std::string& piece : pieces) {
        out += piece;
        std::string().swap(piece);
    }
    return out;
}

void ImportPayload::write(const workbook::Workbook& book, int sheet, const RegionalSettings& rs,
                          const std::function<void(std::string_view)>& sink) {
    const workbook::Sheet& sh = book.sheet(sheet);
    int n = sh.rowCount();
    PieceWriter out(sink);
    out.put("[");
    // The text of the number last written for each key, by its value and style: a column of
    // dates or document numbers repeats them row after row.
    struct Remembered {
        bool valid = false;
        std::uint64_t payload = 0;
        std::uint32_t style = 0;
        std::string text;
    } remembered[4];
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
        static constexpr std::string_view kKeys[2][4] = {
            {"{\"serial_no\":", ",\"cod_art\":", ",\"data_doc\":", ",\"nr_doc\":"},
            {",{\"serial_no\":", ",\"cod_art\":", ",\"data_doc\":", ",\"nr_doc\":"}};
        for (int k = 0; k < 4; ++k) {
            out.put(kKeys[row > 1][k]);
            const workbook::Cell* c = cells[k];
            // An absent cell reads as blank, like a cell the user sees empty.
            if (!c) {
                out.put("\"\"");
            } else if (c->type == workbook::Cell::Type::Number) {
                Remembered& r = remembered[k];
                if (!r.valid || r.payload != c->payload || r.style != c->style) {
                    r.text = book.cellText(sheet, *c, rs, scratch);
                    r.payload = c->payload;
                    r.style = c->style;
                    r.valid = true;
                }
                out.putString(r.text);
            } else {
                out.putString(book.cellText(sheet, *c, rs, scratch));
            }
        }
        out.put("}");
    }
    out.put("]");
    out.flush();
}

}  // namespace vantrel

#include "serial/workbook/SheetReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel::workbook {
namespace {

// A col element as read: its range (1-based, inclusive), width and flags.
struct ColumnElement {
    long long min, max;
    double width;
    bool hasWidth, hidden;
    std::uint32_t style;
};

void applyColumns(std::vector<ColumnElement>& cols, Sheet& sheet) {
    // Columns: cells and col elements, except that a col element reaching the last column
    // from column A or from right after the last existing column only sets the default width.
    std::sort(cols.begin(), cols.end(),
              [](const ColumnElement& a, const ColumnElement& b) { return a.min < b.min; });
    int last = sheet.columnCount - 1;
    for (const ColumnElement& c : cols)
        if (c.max < kMaxColumns) last = std::max(last, static_cast<int>(c.max) - 1);
    for (const ColumnElement& c : cols) {
        if (c.max == kMaxColumns && (c.min == 1 || c.min - 1 == last + 1)) {
            if (c.hasWidth) sheet.defaultColumnWidth = c.width;
            sheet.defaultColumnStyle = c.style;
            continue;
        }
        ColumnRange r{static_cast<int>(c.min) - 1,
                      static_cast<int>(c.max) - 1,
                      c.width,
                      c.hasWidth,
                      c.hidden,
                      c.style};
        if (!sheet.columns.empty() && sheet.columns.back().last >= r.first) {
            r.first = sheet.columns.back().last + 1;  // overlapping ranges: the earlier wins
            if (r.first > r.last) continue;
        }
        sheet.columns.push_back(r);
        sheet.columnCount = std::max(sheet.columnCount, r.last + 1);
    }
}

}  // namespace

void SheetReader::readCellType(std::string_view raw, CellFields& f) {
    if (raw.size() == 1 && raw[0] == 's')
        f.type = 's';
    else if (raw == "n")
        f.type = 'n';
    else if (raw == "str")
        f.type = 'S';
    else if (raw == "inlineStr")
        f.type = 'i';
    else if (raw == "b")
        f.type = 'b';
    else if (raw == "e")
        f.type = 'e';
    else if (raw == "d")
        f.type = 'd';
    else {
        f.type = '?';
        f.unknownType = raw;
    }
}

void SheetReader::readCellAttribute(std::string_view name, std::string_view raw, CellFields& f,
                                    long long& row, long long& col) {
    if (name.size() != 1) return;  // r, t and s: the cell's other attributes do not matter here
    if (name[0] == 'r') {
        if (!parseReference(raw, row, col))
            damaged(part_, "malformed cell reference \"" + std::string(raw.substr(0, 20)) + "\"");
    } else if (name[0] == 't') {
        readCellType(raw, f);
    } else if (name[0] == 's') {
        long long s;
        if (parseInt(raw, s) && s >= 0 && s <= 0xffffffffLL)
            f.style = static_cast<std::uint32_t>(s);
    }
}

void SheetReader::positionDamaged(long long /*row*/, long long col) {
    if (col >= kMaxColumns)
        damaged(part_, "cell reference past column XFD in row " + std::to_string(prevRow_ + 1));
    damaged(part_, "cell reference past row 1048576");  // called only for a position past the sheet
}

template <typename Attributes>
void SheetReader::startRowWith(const Attributes& attrs, std::size_t count) {
    long long r = prevRow_ + 1;
    Row row;
    bool hiddenStated = false, customFormat = false;
    std::uint32_t rowStyle = 0;
    rowDigitsLength_ = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::string_view name = attrs[k].name, raw = attrs[k].raw;
        if (name.size() == 1 && name[0] == 'r') {
            if (!parseInt(raw, r) || r < 1)
                damaged(part_, "malformed row number \"" + std::string(raw.substr(0, 20)) + "\"");
            --r;
            // The digits as written, which the references of the row's cells repeat: as an
            // 8-byte load from the text finds them, with the mask that picks them.
            rowDigitsLength_ = 0;
            if (!raw.empty() && raw.size() <= 7 &&
                raw.find_first_not_of("0123456789") == std::string_view::npos) {
                char bytes[8] = {}, mask[8] = {};
                for (std::size_t i = 0; i < raw.size(); ++i) {
                    bytes[i] = raw[i];
                    mask[i] = '\xff';
                }
                std::memcpy(&rowDigits_, bytes, sizeof rowDigits_);
                std::memcpy(&rowDigitsMask_, mask, sizeof rowDigitsMask_);
                rowDigitsLength_ = static_cast<int>(raw.size());
            }
        } else if (name == "ht") {
            double h;
            if (parseNumber(raw, h) && h >= 0 && h < 1e6) {
                row.height = static_cast<float>(h);
                row.hasHeight = true;
            }
        } else if (name == "hidden") {
            row.hidden = isTrue(raw);
            hiddenStated = true;
        } else if (name == "s") {
            long long style = 0;
            if (parseInt(raw, style) && style > 0 && style < 0xFFFFFFFFLL)
                rowStyle = static_cast<std::uint32_t>(style);
        } else if (name == "customFormat") {
            customFormat = isTrue(raw);
        } else if (name == "customHeight") {
            row.customHeight = isTrue(raw);
        }
    }
    // A row's style is its own only when it says so.
    if (customFormat) row.style = rowStyle;
    if (r >= kMaxRows) damaged(part_, "row " + std::to_string(r + 1) + " is past row 1048576");
    if (r <= prevRow_) rowsUnsorted_ = true;  // merged into row order at the end
    row.index = static_cast<std::uint32_t>(r);
    row.firstCell = static_cast<std::uint32_t>(sheet_.cells.size());
    state_.countRow();
    sheet_.rows.push_back(row);
    hiddenStated_.push_back(hiddenStated);
    prevRow_ = r;
    prevColumn_ = -1;
    inRow_ = true;
}

void SheetReader::startRow(const std::vector<XmlReader::Attribute>& attrs) {
    startRowWith(attrs, attrs.size());
}

void SheetReader::finishRow() {
    inRow_ = false;
    if (!rowUnsorted_) return;
    // Cells out of column order: sort them, a later duplicate replacing an earlier one.
    const std::size_t first = sheet_.rows.back().firstCell;
    const std::uint64_t held = (sheet_.cells.size() - first) * sizeof(Cell);
    state_.charge(held);
    std::vector<Cell> cells;
    cells.reserve(sheet_.cells.size() - first);
    for (std::size_t k = first; k < sheet_.cells.size(); ++k) cells.push_back(sheet_.cells[k]);
    sortByColumn(cells);
    sheet_.cells.truncate(first);
    for (const Cell& c : cells) sheet_.cells.push_back(c);
    state_.release(held);
    rowUnsorted_ = false;
}

void SheetReader::sortByColumn(std::vector<Cell>& cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.column < b.column; });
    std::size_t kept = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (kept > 0 && cells[kept - 1].column == cells[k].column)
            cells[kept - 1] = cells[k];
        else
            cells[kept++] = cells[k];
    }
    cells.resize(kept);
}

// Rows out of order or repeated: the row elements in row order, those of one row merged
// into one whose cells are all of theirs, a later cell replacing an earlier one of the same
// column and a later element's stated height and hidden flag replacing earlier ones.
void SheetReader::mergeRows() {
    const std::vector<Row>& rows = sheet_.rows;
    const std::size_t count = rows.size();
    // The merged copy is made beside the cells and rows as read.
    const std::uint64_t held =
        sheet_.cells.size() * sizeof(Cell) + count * (sizeof(Row) + sizeof(std::uint32_t));
    state_.charge(held);
    std::vector<std::uint32_t> order(count);
    for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::uint32_t>(k);
    std::stable_sort(order.begin(), order.end(), [&rows](std::uint32_t a, std::uint32_t b) {
        return rows[a].index < rows[b].index;
    });
    PagedArray<Cell> cells;
    std::vector<Row> merged;
    std::vector<Cell> group;
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i + 1;
        while (j < count && rows[order[j]].index == rows[order[i]].index) ++j;
        Row row = rows[order[i]];
        row.firstCell = static_cast<std::uint32_t>(cells.size());
        group.clear();
        for (std::size_t k = i; k < j; ++k) {
            const std::size_t element = order[k];
            const Row& later = rows[element];
            if (k > i && later.hasHeight) {
                row.height = later.height;
                row.hasHeight = true;
                row.customHeight = later.customHeight;
            }
            if (k > i && hiddenStated_[element]) row.hidden = later.hidden;
            for (std::size_t c = sheet_.rowBegin(element); c < sheet_.rowEnd(element); ++c)
                group.push_back(sheet_.cells[c]);
        }
        if (j - i > 1) sortByColumn(group);
        for (const Cell& c : group) cells.push_back(c);
        merged.push_back(row);
        i = j;
    }
    sheet_.cells = std::move(cells);
    sheet_.rows = std::move(merged);
    state_.release(held);
}

void SheetReader::storeCell(const CellFields& f) {
    formula::Engine& engine = state_.engine;
    const int row = static_cast<int>(prevRow_), column = static_cast<int>(f.column);
    Cell c;
    c.column = static_cast<std::uint16_t>(f.column);
    c.style = f.style;
    if (f.hasFormula && f.formulaType != "dataTable") {
        if (++state_.formulaTotal > kMaxFormulas)
            damaged(part_, "the workbook has too many formulas");
        state_.charge(LoadState::kFormulaBytes + f.formula.size());
        // Invalid UTF-8 reads as U+FFFD, as in every other text of the file.
        std::string text(XString::clean(f.formula, formulaScratch_, false));
        if (f.formulaType == "shared") {
            auto it = sharedFormulas_.find(f.sharedIndex);
            if (!text.empty() || it == sharedFormulas_.end()) {
                std::uint32_t id = engine.add(index_, row, column, text);
                if (f.sharedIndex >= 0) sharedFormulas_[f.sharedIndex] = id;
                c.payload = id;
            } else {
                c.payload = engine.addShared(index_, row, column, it->second);
            }
            c.type = Cell::Type::Formula;
        } else if (f.formulaType == "array") {
            c.payload = engine.addArray(index_, row, column, text);
            c.type = Cell::Type::ArrayFormula;
        } else {
            c.payload = engine.add(index_, row, column, text);
            c.type = Cell::Type::Formula;
        }
    } else if (f.type == 'i') {
        if (f.hasInline) {
            c.type = Cell::Type::Text;
            c.payload = state_.addText(f.inlineText, true);
        } else if (f.hasValue) {
            c.type = Cell::Type::Text;
            c.payload = state_.addText(f.value, true);
        }
    } else if (!f.hasValue || f.value.empty() || f.type == 'd') {
        // No value: the cell stays blank.
    } else if (f.type == 0) {
        double d;
        if (parseNumber(f.value, d)) {
            c.type = Cell::Type::Number;
            c.setNumber(d);
        } else {
            c.type = Cell::Type::Text;
            c.payload = state_.addText(f.value, true);
        }
    } else if (f.type == 'n') {
        double d;
        if (!parseNumber(f.value, d))
            damaged(part_, where(f.column) + ": \"" + std::string(f.value.substr(0, 40)) +
                               "\" is not a number");
        c.type = Cell::Type::Number;
        c.setNumber(d);
    } else if (f.type == 's') {
        long long i;
        if (!parseInt(f.value, i) || i < 0 || i >= state_.sharedCount)
            damaged(part_, where(f.column) + ": shared string \"" +
                               std::string(f.value.substr(0, 40)) + "\" does not exist");
        c.type = Cell::Type::Text;
        c.payload = static_cast<std::uint64_t>(i);
    } else if (f.type == 'b') {
        double d;
        c.type = Cell::Type::Boolean;
        c.payload = (parseNumber(f.value, d) && d != 0) || lowerAscii(trim(f.value)) == "true";
    } else if (f.type == 'e') {
        ErrorValue e;
        if (parseErrorLiteral(trim(f.value), e)) {
            c.type = Cell::Type::Error;
            c.payload = static_cast<std::uint64_t>(e);
        } else {
            c.type = Cell::Type::Text;
            c.payload = state_.addText(f.value, true);
        }
    } else if (f.type == 'S') {
        c.type = Cell::Type::Text;
        c.payload = state_.addText(f.value, true);
    } else {
        damaged(part_, where(f.column) + ": unknown cell type \"" +
                           std::string(f.unknownType.substr(0, 20)) + "\"");
    }
    state_.countCell();
    sheet_.cells.push_back(c);
    if (column >= sheet_.columnCount) sheet_.columnCount = column + 1;
}

namespace {

// How the scanner takes each byte of an attribute name: 0 part of the name, or the end of
// it, or a byte after which the XmlReader would read the tag differently.
constexpr unsigned char kColon = 1, kEquals = 2, kOther = 3;
constexpr std::array<unsigned char, 256> makeTagChars() {
    std::array<unsigned char, 256> t{};
    for (char c : {' ', '\n', '\r', '\t', '>', '/', '<', '"', '\''})
        t[static_cast<unsigned char>(c)] = kOther;
    t[':'] = kColon;
    t['='] = kEquals;
    return t;
}
constexpr std::array<unsigned char, 256> kTagChar = makeTagChars();

// A text the scanner may take as it is: no reference to decode, no carriage return to turn
// into a line feed.
inline bool plainText(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '&' || p[i] == '\r') return false;
    return true;
}

}  // namespace

// The start tag at p (its name already passed): its attributes into attrs_ (unless keep is
// false), by local name and as written. Stop for whatever the XmlReader would read differently or
// refuse (spaces around "=", "<" in a value, a malformed tag), so that the XmlReader takes it
// instead.
SheetReader::Scan SheetReader::scanStartTag(const char*& p, const char* e, bool& empty, bool keep) {
    if (keep) attrCount_ = 0;
    const char* q = p;
    for (;;) {
        bool spaced = false;
        while (q < e && isXmlSpace(*q)) {
            ++q;
            spaced = true;
        }
        if (q >= e) return Scan::More;
        if (*q == '>') {
            empty = false;
            p = q + 1;
            return Scan::Done;
        }
        if (*q == '/') {
            if (q + 1 >= e) return Scan::More;
            if (q[1] != '>') return Scan::Stop;
            empty = true;
            p = q + 2;
            return Scan::Done;
        }
        if (!spaced || (keep && attrCount_ == kMaxScannedAttributes)) return Scan::Stop;
        const char* qname = q;
        const char* name = q;  // the local name, after the prefix
        for (;; ++q) {
            if (q >= e) return Scan::More;
            unsigned char k = kTagChar[static_cast<unsigned char>(*q)];
            if (k == 0) continue;
            if (k == kColon) {
                name = q + 1;
                continue;
            }
            if (k == kEquals) break;
            return Scan::Stop;
        }
        if (q + 1 >= e) return Scan::More;
        if (q == qname) return Scan::Stop;
        const char quote = q[1];
        if (quote != '"' && quote != '\'') return Scan::Stop;
        const char* value = q + 2;
        const char* end = value;
        for (;; ++end) {
            if (end >= e) return Scan::More;
            if (*end == quote) break;
            if (*end == '<') return Scan::Stop;
        }
        if (keep)
            attrs_[attrCount_++] = {std::string_view(name, static_cast<std::size_t>(q - name)),
                                    std::string_view(value, static_cast<std::size_t>(end - value))};
        q = end + 1;
    }
}

// The rest of a cell's start tag as spreadsheet programs write it: r, s and t attributes each
// after one space and in double quotes, a reference of capital letters and digits, a style of
// digits. Reads them into f, row and col as it goes; false for anything else, and near the
// end of the buffer, so that the general scan reads the tag again.
bool SheetReader::scanUsualCellTag(const char*& p, const char* e, CellFields& f, long long& row,
                                   long long& col, bool& empty) {
    const char* q = p;
    for (;;) {
        if (e - q < 8) return false;
        if (*q == '>') {
            empty = false;
            p = q + 1;
            return true;
        }
        if (*q == '/') {
            if (q[1] != '>') return false;
            empty = true;
            p = q + 2;
            return true;
        }
        if (q[0] != ' ' || q[2] != '=' || q[3] != '"') return false;
        const char name = q[1];
        q += 4;
        const char* start = q;
        if (name == 'r') {
            long long c = 0, r = 0;
            // At most one letter and one digit more than allowed, so the values cannot overflow.
            for (; q < e && q - start < 4 && *q >= 'A' && *q <= 'Z'; ++q)
                c = c * 26 + (*q - 'A' + 1);
            if (q == start || q - start > 3) return false;
            const char* digits = q;
            for (; q < e && q - digits < 8 && *q >= '0' && *q <= '9'; ++q) r = r * 10 + (*q - '0');
            if (q == digits || q - digits > 7 || r == 0) return false;
            row = r - 1;
            col = c - 1;
        } else if (name == 's') {
            std::uint32_t v = 0;
            for (; q < e && *q >= '0' && *q <= '9'; ++q)
                v = v * 10 + static_cast<std::uint32_t>(*q - '0');
            if (q == start || q - start > 9) return false;
            f.style = v;
        } else if (name == 't') {
            while (q < e && *q != '"' && *q != '<') ++q;
            if (q < e && *q == '"')
                readCellType(std::string_view(start, static_cast<std::size_t>(q - start)), f);
        } else {
            return false;
        }
        if (q >= e || *q != '"') return false;
        ++q;
    }
}

// How far scanCommonCell() may read past the start of a cell without looking at the end of
// the buffer: its fields are bounded, and all of them together are shorter.
constexpr std::ptrdiff_t kCommonCellReach = 128;

// The cells nearly every sheet consists of, in one pass: "<c" with at most three attributes
// r, s and t (each after one space, in double quotes; a reference of up to three capital
// letters and seven digits, a style of up to nine digits, a type absent, "s", "n" or
// "inlineStr"), then nothing, or <v> with a shared string's index or a plain decimal of up to
// 24 characters, or an inline string <is><t>plain text</t></is>. Stores the cell and returns
// the position after it; nullptr, having changed nothing, for anything else, which
// scanCell() then reads. The caller leaves at least kCommonCellReach bytes after p.
const char* SheetReader::scanCommonCell(const char* p) {
    auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
    const char* q = p + 2;
    long long col = prevColumn_ + 1;
    std::uint32_t style = 0;
    char type = 0;
    bool empty = false;
    for (int k = 0;; ++k) {
        if (*q == '>') {
            ++q;
            break;
        }
        if (*q == '/') {
            if (q[1] != '>') return nullptr;
            q += 2;
            empty = true;
            break;
        }
        if (k == 3 || q[0] != ' ' || q[2] != '=' || q[3] != '"') return nullptr;
        const char name = q[1];
        q += 4;
        if (name == 'r') {
            long long c = 0, r = 0;
            int letters = 0, digits = 0;
            for (; static_cast<unsigned char>(*q - 'A') < 26; ++q) {
                if (++letters > 3) return nullptr;
                c = c * 26 + (*q - 'A' + 1);
            }
            if (letters == 0) return nullptr;
            col = c - 1;
            // Mostly the digits of the row's own number, which was checked with the row.
            std::uint64_t ahead;
            std::memcpy(&ahead, q, sizeof ahead);
            if (rowDigitsLength_ != 0 && (ahead & rowDigitsMask_) == rowDigits_ &&
                q[rowDigitsLength_] == '"') {
                q += rowDigitsLength_;
            } else {
                for (; isDigit(*q); ++q) {
                    if (++digits > 7) return nullptr;
                    r = r * 10 + (*q - '0');
                }
                if (digits == 0 || r == 0 || r > kMaxRows) return nullptr;
            }
        } else if (name == 's') {
            std::uint32_t v = 0;
            int digits = 0;
            for (; isDigit(*q); ++q) {
                if (++digits > 9) return nullptr;
                v = v * 10 + static_cast<std::uint32_t>(*q - '0');
            }
            if (digits == 0) return nullptr;
            style = v;
        } else if (name == 't') {
            if ((q[0] == 's' || q[0] == 'n') && q[1] == '"') {
                type = q[0];
                ++q;
            } else if (std::memcmp(q, "inlineStr\"", 10) == 0) {
                type = 'i';
                q += 9;
            } else {
                return nullptr;
            }
        } else {
            return nullptr;
        }
        if (*q != '"') return nullptr;
        ++q;
    }
    if (col >= kMaxColumns) return nullptr;

    Cell cell;
    cell.column = static_cast<std::uint16_t>(col);
    cell.style = style;
    if (!empty) {
        if (q[0] == '<' && q[1] == 'v' && q[2] == '>' && type != 'i') {
            const char* value = q + 3;
            const char* end = value;
            if (type == 's') {
                std::uint64_t index = 0;
                for (; isDigit(*end); ++end) {
                    if (end - value == 10) return nullptr;
                    index = index * 10 + static_cast<std::uint64_t>(*end - '0');
                }
                if (end == value || index >= state_.sharedCount) return nullptr;
                cell.type = Cell::Type::Text;
                cell.payload = index;
            } else {
                double d;
                end = scanPlainDecimal(value, value + 24, d);
                if (!end) return nullptr;
                cell.type = Cell::Type::Number;
                cell.setNumber(d);
            }
            if (std::memcmp(end, "</v></c>", 8) != 0) return nullptr;
            q = end + 8;
        } else if (type == 'i' && std::memcmp(q, "<is><t>", 7) == 0) {
            const char* e = xml_.unreadEnd();
            const char* text = q + 7;
            const char* end = text;
            for (; end < e && *end != '<'; ++end)
                if (*end == '&' || *end == '\r') return nullptr;
            if (e - end < 13 || std::memcmp(end, "</t></is></c>", 13) != 0) return nullptr;
            cell.type = Cell::Type::Text;
            cell.payload =
                inlineText(col, std::string_view(text, static_cast<std::size_t>(end - text)));
            q = end + 13;
        } else if (q[0] == '<' && q[1] == '/' && q[2] == 'c' && q[3] == '>') {
            q += 4;  // no value: a blank cell
        } else {
            return nullptr;
        }
    }
    if (col <= prevColumn_) rowUnsorted_ = true;
    prevColumn_ = col;
    state_.countCell();
    sheet_.cells.push_back(cell);
    if (col >= sheet_.columnCount) sheet_.columnCount = static_cast<int>(col) + 1;
    return q;
}

// A c element at p: "<c" with its attributes, then nothing, or <v> with plain text, or an
// inline string <is><t>plain text</t></is>, then "</c>". Anything else is left to the loop
// before the cell changes anything.
SheetReader::Scan SheetReader::scanCell(const char*& p, const char* e) {
    const char* q = p + 2;
    bool empty;
    CellFields& f = scanned_;
    f.reset();
    long long row = prevRow_, col = prevColumn_ + 1;
    Scan s;
    const bool usual = scanUsualCellTag(q, e, f, row, col, empty);
    if (!usual) {
        q = p + 2;
        f.reset();
        row = prevRow_;
        col = prevColumn_ + 1;
        s = scanStartTag(q, e, empty);
        if (s != Scan::Done) return s;
    }
    // The body first, so that a cell the loop has to read is left untouched.
    while (!empty) {
        while (q < e && isXmlSpace(*q)) ++q;
        if (e - q < 4) return Scan::More;
        if (q[0] != '<') return Scan::Stop;
        if (q[1] == 'v' && q[2] == '>') {
            const char* text = q + 3;
            const char* end = text;
            bool plain = true;
            for (;; ++end) {
                if (end >= e) return Scan::More;
                char c = *end;
                if (c == '<') break;
                if (c == '&' || c == '\r') plain = false;
            }
            if (e - end < 4) return Scan::More;
            if (std::memcmp(end, "</v>", 4) != 0 || !plain) return Scan::Stop;
            f.hasValue = true;
            f.value = std::string_view(text, static_cast<std::size_t>(end - text));
            q = end + 4;
        } else if (q[1] == 'v' && q[2] == '/' && q[3] == '>') {
            f.hasValue = true;
            f.value = {};
            q += 4;
        } else if (q[1] == 'i' && q[2] == 's' && q[3] == '>') {
            q += 4;
            if (e - q < 3) return Scan::More;
            if (q[0] != '<' || q[1] != 't') return Scan::Stop;
            q += 2;
            bool emptyT;
            s = scanStartTag(q, e, emptyT, false);
            if (s != Scan::Done) return s;
            if (emptyT) return Scan::Stop;
            const char* text = q;
            const void* lt = std::memchr(text, '<', static_cast<std::size_t>(e - text));
            if (!lt) return Scan::More;
            const char* end = static_cast<const char*>(lt);
            if (e - end < 9) return Scan::More;
            if (std::memcmp(end, "</t></is>", 9) != 0) return Scan::Stop;
            if (!plainText(text, static_cast<std::size_t>(end - text))) return Scan::Stop;
            f.hasInline = true;
            f.inlineText = std::string_view(text, static_cast<std::size_t>(end - text));
            q = end + 9;
        } else if (q[1] == '/' && q[2] == 'c' && q[3] == '>') {
            q += 4;
            break;
        } else {
            return Scan::Stop;
        }
    }
    // The cell is taken: its attributes as the loop reads them.
    if (!usual)
        for (std::size_t k = 0; k < attrCount_; ++k)
            readCellAttribute(attrs_[k].name, attrs_[k].raw, f, row, col);
    checkCellPosition(row, col);
    if (col <= prevColumn_) rowUnsorted_ = true;
    prevColumn_ = col;
    f.column = col;
    storeCell(f);
    p = q;
    return Scan::Done;
}

// A row start tag at p.
SheetReader::Scan SheetReader::scanRow(const char*& p, const char* e) {
    const char* q = p + 4;
    bool empty;
    Scan s = scanStartTag(q, e, empty);
    if (s != Scan::Done) return s;
    startRowWith(attrs_, attrCount_);
    if (empty)
        finishRow();
    else
        xml_.pushOpen("row");
    p = q;
    return Scan::Done;
}

// Takes the rows and cells of sheetData straight from the reader's buffer while they have
// the shape spreadsheet programs write: unprefixed row, c, v, is and t elements, attribute
// values and texts without references, no comments, formulas or rich text. It stops at the
// first thing of another shape (or at the end of sheetData) with the reader right before it.
void SheetReader::scanCells() {
    // A cell the scanner takes whole (c, is, t) is never put on the reader's element stack,
    // so its depth is not checked there: below the deepest row that leaves room for a cell,
    // the token loop reads on and refuses what nests too deeply.
    if (xml_.depth() + 4 > XmlReader::kMaxDepth) return;
    const char* p = xml_.unreadBegin();
    const char* e = xml_.unreadEnd();
    for (;;) {
        while (p < e && isXmlSpace(*p)) ++p;
        Scan s = Scan::More;
        if (e - p >= 8) {
            if (*p != '<') {
                s = Scan::Stop;
            } else if (inRow_) {
                if (p[1] == 'c' && (isXmlSpace(p[2]) || p[2] == '>' || p[2] == '/')) {
                    const char* next = e - p >= kCommonCellReach ? scanCommonCell(p) : nullptr;
                    if (next) {
                        p = next;
                        continue;
                    }
                    s = scanCell(p, e);
                } else if (std::memcmp(p, "</row>", 6) == 0 && xml_.openName() == "row") {
                    xml_.popOpen();
                    finishRow();
                    p += 6;
                    s = Scan::Done;
                } else {
                    s = Scan::Stop;
                }
            } else if (std::memcmp(p, "<row", 4) == 0 &&
                       (isXmlSpace(p[4]) || p[4] == '>' || p[4] == '/')) {
                s = scanRow(p, e);
            } else {
                s = Scan::Stop;
            }
        }
        if (s == Scan::Done) continue;
        xml_.consumeTo(p);
        if (s == Scan::Stop || !xml_.readMore()) return;
        p = xml_.unreadBegin();
        e = xml_.unreadEnd();
    }
}

void SheetReader::textTooLong() const {
    damaged(part_, where(prevColumn_) + ": a text is longer than " +
                       std::to_string(kMaxText >> 20) + " MiB");
}

void SheetReader::run() {
    state_.part = &part_;
    std::vector<ColumnElement> cols;
    enum class Capture { None, Value, Formula, Inline };
    Capture capture = Capture::None;
    bool firstView = true, paneRead = false, inCell = false;
    int inlinePhonetic = 0;
    bool inInlineT = false;

    // The current cell, when the loop reads it.
    CellFields f;
    std::string unknownType, value, formulaText, inlineText, formulaType;

    using Token = XmlReader::Token;
    for (;;) {
        if (scan_ && inSheetData_ && !inCell && xml_.atTokenBoundary()) scanCells();
        Token t = xml_.next();
        if (t == Token::Eof) break;
        if (t == Token::Text) {
            std::string* into = nullptr;
            switch (capture) {
                case Capture::Value:
                    into = &value;
                    break;
                case Capture::Formula:
                    into = &formulaText;
                    break;
                case Capture::Inline:
                    if (inInlineT && inlinePhonetic == 0) into = &inlineText;
                    break;
                case Capture::None:
                    break;
            }
            if (into) {
                if (into->size() + xml_.text().size() > kMaxText) textTooLong();
                *into += xml_.text();
            }
            continue;
        }
        std::string_view n = xml_.name();
        if (t == Token::Start) {
            std::string_view v;
            if (inCell) {
                if (n == "v") {
                    capture = Capture::Value;
                    f.hasValue = true;
                    value.clear();
                } else if (n == "f") {
                    capture = Capture::Formula;
                    f.hasFormula = true;
                    formulaText.clear();
                    formulaType.clear();
                    f.sharedIndex = -1;
                    if (xml_.attribute("t", v)) formulaType = v;
                    long long si;
                    if (xml_.attribute("si", v) && parseInt(v, si)) f.sharedIndex = si;
                } else if (n == "is") {
                    capture = Capture::Inline;
                    f.hasInline = true;
                    inlineText.clear();
                    inlinePhonetic = 0;
                    inInlineT = false;
                } else if (capture == Capture::Inline && n == "rPh") {
                    ++inlinePhonetic;
                } else if (capture == Capture::Inline && n == "t") {
                    inInlineT = true;
                }
                continue;
            }
            if (inRow_ && n == "c") {
                inCell = true;
                f = CellFields();
                long long row = prevRow_, col = prevColumn_ + 1;
                for (const auto& a : xml_.attributes())
                    readCellAttribute(a.name, a.raw, f, row, col);
                if (f.type == '?') {
                    unknownType.assign(f.unknownType);
                    f.unknownType = unknownType;
                }
                checkCellPosition(row, col);
                if (col <= prevColumn_) rowUnsorted_ = true;
                f.column = col;
                prevColumn_ = col;
                continue;
            }
            if (inSheetData_ && n == "row") {
                startRow(xml_.attributes());
                continue;
            }
            if (n == "sheetData") {
                inSheetData_ = true;
            } else if (n == "sheetView" && firstView) {
                firstView = false;
                if (xml_.attribute("tabSelected", v)) sheet_.tabSelected = isTrue(v);
                if (xml_.attribute("showFormulas", v)) sheet_.showFormulas = isTrue(v);
            } else if (n == "sheetFormatPr") {
                double d;
                if (xml_.attribute("baseColWidth", v) && parseNumber(v, d) && d >= 0 && d < 256)
                    sheet_.defaultColumnWidth = d + 0.43;
                if (xml_.attribute("defaultColWidth", v) && parseNumber(v, d) && d >= 0 && d < 256)
                    sheet_.defaultColumnWidth = d;
                if (xml_.attribute("defaultRowHeight", v) && parseNumber(v, d) && d >= 0 && d < 1e6)
                    sheet_.defaultRowHeight = d;
            } else if (n == "col") {
                ColumnElement c{0, 0, 0, false, false, 0};
                if (!xml_.attribute("min", v) || !parseInt(v, c.min) || !xml_.attribute("max", v) ||
                    !parseInt(v, c.max) || c.min < 1 || c.max < c.min || c.max > kMaxColumns)
                    damaged(part_, "a col element with a malformed range");
                if (xml_.attribute("width", v) && parseNumber(v, c.width) && c.width >= 0 &&
                    c.width < 1e6)
                    c.hasWidth = true;
                if (xml_.attribute("hidden", v)) c.hidden = isTrue(v);
                long long style = 0;
                if (xml_.attribute("style", v) && parseInt(v, style) && style > 0 &&
                    style < 0xFFFFFFFFLL)
                    c.style = static_cast<std::uint32_t>(style);
                cols.push_back(c);
                if (cols.size() > kMaxColumns) damaged(part_, "too many col elements");
                // The element as read, with its vector's growth, and the range it makes.
                state_.charge(2 * sizeof(ColumnElement) + sizeof(ColumnRange));
            } else if (n == "pane" && !firstView && !paneRead) {
                // The first sheet view's pane: a frozen one keeps its rows and columns.
                paneRead = true;
                double d = 0;
                if (xml_.attribute("state", v) && (v == "frozen" || v == "frozenSplit")) {
                    if (xml_.attribute("ySplit", v) && parseNumber(v, d) && d >= 0 && d < kMaxRows)
                        sheet_.frozenRows = static_cast<int>(d);
                    if (xml_.attribute("xSplit", v) && parseNumber(v, d) && d >= 0 &&
                        d < kMaxColumns)
                        sheet_.frozenColumns = static_cast<int>(d);
                }
            } else if (n == "mergeCell" && xml_.attribute("ref", v)) {
                const std::size_t colon = v.find(':');
                long long r0, c0, r1, c1;
                if (colon != std::string_view::npos && parseReference(v.substr(0, colon), r0, c0) &&
                    parseReference(v.substr(colon + 1), r1, c1) && r0 < kMaxRows && r1 < kMaxRows &&
                    c0 < kMaxColumns && c1 < kMaxColumns) {
                    CellRange m{
                        static_cast<int>(std::min(r0, r1)), static_cast<int>(std::min(c0, c1)),
                        static_cast<int>(std::max(r0, r1)), static_cast<int>(std::max(c0, c1))};
                    if ((m.row1 > m.row0 || m.column1 > m.column0) &&
                        sheet_.merged.size() < 1000000) {
                        sheet_.merged.push_back(m);
                        state_.charge(2 * sizeof(CellRange));
                    }
                }
            } else if (n == "sheetProtection") {
                if (xml_.attribute("sheet", v)) sheet_.isProtected = isTrue(v);
            }
            continue;
        }
        // End.
        if (inCell) {
            if (n == "c" && capture == Capture::None) {
                f.value = value;
                f.formula = formulaText;
                f.formulaType = formulaType;
                f.inlineText = inlineText;
                storeCell(f);
                inCell = false;
            } else if (n == "v" || n == "f" || n == "is") {
                capture = Capture::None;
            } else if (n == "rPh") {
                // An rPh closed outside the inline string was never counted open.
                if (inlinePhonetic > 0) --inlinePhonetic;
            } else if (n == "t") {
                inInlineT = false;
            }
            continue;
        }
        if (inRow_ && n == "row") {
            finishRow();
        } else if (inSheetData_ && n == "sheetData") {
            inSheetData_ = false;
        }
    }
    if (rowsUnsorted_) mergeRows();
    applyColumns(cols, sheet_);
}

}  // namespace vantrel::workbook

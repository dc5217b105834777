#pragma once

// What every fuzz target does with a workbook once it has loaded: the text of every stored
// cell (formula results included) and the import payload of the active sheet, under two sets
// of regional settings.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/RegionalSettings.h"
#include "serial/payload/ImportPayload.h"
#include "serial/workbook/Workbook.h"

namespace vantrel::fuzzing {

inline const RegionalSettings& defaultSettings() {
    static const RegionalSettings rs;
    return rs;
}

inline const RegionalSettings& otherSettings() {
    static const RegionalSettings rs = [] {
        RegionalSettings r;
        r.decimalSeparator = ",";
        r.shortDateFormat = "M/d/yy";
        r.longTimeFormat = "h:mm:ss AP";
        r.trueText = "Adevarat";
        r.falseText = "Fals";
        return r;
    }();
    return rs;
}

// True when s is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF.
inline bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp, min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2, cp = c & 0x1Fu, min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3, cp = c & 0x0Fu, min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4, cp = c & 0x07u, min = 0x10000;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// The payload must be UTF-8 and JSON of exactly the import's shape: an array of `objects`
// objects, each with serial_no, cod_art, data_doc and nr_doc in that order, each a string.
inline void checkPayload(std::string_view json, std::size_t objects) {
    if (!validUtf8(json)) std::abort();
    std::size_t at = 0;
    auto expect = [&](std::string_view what) {
        if (json.substr(at, what.size()) != what) std::abort();
        at += what.size();
    };
    auto string = [&] {
        expect("\"");
        for (;;) {
            if (at >= json.size()) std::abort();
            const unsigned char c = static_cast<unsigned char>(json[at++]);
            if (c == '"') return;
            if (c < 0x20) std::abort();
            if (c != '\\') continue;
            if (at >= json.size()) std::abort();
            const char e = json[at++];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++at)
                    if (at >= json.size() || !std::isxdigit(static_cast<unsigned char>(json[at])))
                        std::abort();
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                std::abort();
            }
        }
    };
    expect("[");
    for (std::size_t i = 0; i < objects; ++i) {
        if (i > 0) expect(",");
        const char* keys[] = {"serial_no", "cod_art", "data_doc", "nr_doc"};
        for (int k = 0; k < 4; ++k) {
            expect(k == 0 ? "{\"" : ",\"");
            expect(keys[k]);
            expect("\":");
            string();
        }
        expect("}");
    }
    expect("]");
    if (at != json.size()) std::abort();
}

inline constexpr std::size_t kMaxCheckedObjects = 20000;

inline void exercise(const workbook::Workbook& book) {
    std::string scratch;
    std::size_t total = 0;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const workbook::Sheet& sheet = book.sheet(s);
        if (!validUtf8(book.sheetName(s))) std::abort();
        total += book.sheetName(s).size() + static_cast<std::size_t>(book.rowCount(s)) +
                 static_cast<std::size_t>(book.columnCount(s));
        for (std::size_t p = 0; p < sheet.rows.size(); ++p) {
            int row = static_cast<int>(sheet.rows[p].index);
            for (std::size_t k = sheet.rowBegin(p); k < sheet.rowEnd(p); ++k) {
                const workbook::Cell& cell = sheet.cells[k];
                std::string_view text = book.cellText(s, cell, defaultSettings(), scratch);
                if (!validUtf8(text)) std::abort();
                total += text.size();
                total += book.cellText(s, row, cell.column, otherSettings(), scratch).size();
                if (cell.isFormula()) total += book.formulaText(s, row, cell.column).size();
            }
        }
    }
    int active = book.activeSheet();
    if (active < 0 || active >= book.sheetCount()) std::abort();
    // A sheet may reach row 1048576 with a single row element; its payload of a million
    // objects takes the sanitised build longer than an input may, and checks nothing more.
    const int rows = book.rowCount(active);
    const std::size_t objects = rows > 1 ? static_cast<std::size_t>(rows - 1) : 0;
    if (objects <= kMaxCheckedObjects) {
        checkPayload(ImportPayload::build(book, active, defaultSettings()), objects);
        checkPayload(ImportPayload::build(book, active, otherSettings()), objects);
    }
    if (total == static_cast<std::size_t>(-1)) std::abort();  // uses total
}

}  // namespace vantrel::fuzzing

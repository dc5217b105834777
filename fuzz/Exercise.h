#pragma once

// What every fuzz target does with a workbook once it has loaded: the text of every stored
// cell (formula results included) and the import payload of the active sheet, under two sets
// of regional settings.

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

// The payload is JSON: no byte below 0x20 may stand unescaped in it.
inline void checkPayload(std::string_view json) {
    if (json.size() < 2 || json.front() != '[' || json.back() != ']') std::abort();
    for (char c : json)
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
}

inline void exercise(const workbook::Workbook& book) {
    std::string scratch;
    std::size_t total = 0;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const workbook::Sheet& sheet = book.sheet(s);
        total += book.sheetName(s).size() + static_cast<std::size_t>(book.rowCount(s)) +
                 static_cast<std::size_t>(book.columnCount(s));
        for (std::size_t p = 0; p < sheet.rows.size(); ++p) {
            int row = static_cast<int>(sheet.rows[p].index);
            for (std::size_t k = sheet.rowBegin(p); k < sheet.rowEnd(p); ++k) {
                const workbook::Cell& cell = sheet.cells[k];
                total += book.cellText(s, cell, defaultSettings(), scratch).size();
                total += book.cellText(s, row, cell.column, otherSettings(), scratch).size();
                if (cell.isFormula()) total += book.formulaText(s, row, cell.column).size();
            }
        }
    }
    int active = book.activeSheet();
    if (active < 0 || active >= book.sheetCount()) std::abort();
    checkPayload(ImportPayload::build(book, active, defaultSettings()));
    checkPayload(ImportPayload::build(book, active, otherSettings()));
    if (total == static_cast<std::size_t>(-1)) std::abort();  // uses total
}

}  // namespace vantrel::fuzzing

/*
 * Works out what a cell shows and then fits that text into a cell width. of reads the cell's kind
 * and style from the Workbook and writes the value one of four ways: text through the format's
 * text section, a regional date, the general number form from CellText::appendNumber, or the
 * number format through TextFunctionFormat. It records in Fit how the result may give way. fitted
 * then uses that Fit, with NumberFit and the format's fill, to produce the string for a given
 * width.
 */
#include "serial/workbook/CellDisplay.h"

#include <algorithm>

#include "serial/workbook/CellText.h"
#include "serial/workbook/Workbook.h"
#include "serial/workbook/formula/TextFunctionFormat.h"

namespace vantrel::workbook {

using formula::TextFunctionFormat;

DisplayedText CellDisplay::of(const Workbook& wb, int sheet, int row, int column,
                              const RegionalSettings& rs) {
    DisplayedText out;
    const CellKind kind = wb.cellKind(sheet, row, column);
    // Absent and blank cells yield an empty text with Fit::Text.
    if (kind == CellKind::Absent || kind == CellKind::Blank) return out;
    const CellStyle& style = wb.cellStyle(sheet, row, column);
    std::string scratch;
    if (kind == CellKind::Text) {
        const std::string_view text = wb.cellText(sheet, row, column, rs, scratch);
        // Only a format holding '@' or a section separator is handed to formatText. Any other
        // format, such as "0.00", leaves a text cell exactly as its cell text.
        if (style.format.find('@') == std::string::npos &&
            style.format.find(';') == std::string::npos) {
            out.text = std::string(text);
            return out;
        }
        const formula::FormattedValue f = TextFunctionFormat::formatText(text, style.format);
        out.text = f.text;
        out.color = f.color;
        out.fill = f.fill;
        out.fillAt = f.fillAt;
        return out;
    }
    double number = 0;
    if (kind == CellKind::Formula) {
        // When the sheet shows formulas, no result is read and the text branch below is skipped.
        const Value v = wb.showFormulas(sheet) ? Value() : wb.cellValue(sheet, row, column);
        if (v.type == Value::Type::Text && !wb.showFormulas(sheet)) {
            const formula::FormattedValue f = TextFunctionFormat::formatText(v.text, style.format);
            out.text = f.text;
            out.color = f.color;
            out.fill = f.fill;
            out.fillAt = f.fillAt;
            return out;
        }
        // Any result that is not a number and did not take the text branch is written as the
        // unformatted cell text.
        if (v.type != Value::Type::Number) {
            out.text = std::string(wb.cellText(sheet, row, column, rs, scratch));
            return out;
        }
        number = v.number;
    } else if (kind == CellKind::Number) {
        number = wb.cellValue(sheet, row, column).number;
    } else {  // a truth value or an error
        out.text = std::string(wb.cellText(sheet, row, column, rs, scratch));
        return out;
    }
    out.number = number;
    // A regional date style bypasses the number format. A serial that appendDateTime refuses
    // becomes Invalid, which fitted shows as hashes.
    if (style.regionalDate) {
        if (CellText::appendDateTime(out.text, number, wb.date1904(), rs))
            out.fit = DisplayedText::Fit::Formatted;
        else
            out.fit = DisplayedText::Fit::Invalid;
        return out;
    }
    // The format writes separators through the regional symbols, so "#,##0.00" uses the locale's
    // thousands and decimal marks.
    formula::FormatSymbols symbols;
    symbols.decimal = rs.decimalSeparator;
    symbols.group = rs.thousandSeparator;
    formula::FormattedValue f =
        TextFunctionFormat::formatNumber(number, style.format, wb.date1904(), symbols);
    out.color = f.color;
    // A number the format cannot write is shown as hashes by fitted.
    if (!f.valid) {
        out.fit = DisplayedText::Fit::Invalid;
    } else if (f.general || style.format.empty()) {
        // The general form, as the cell text writes a number, with the signed exponent of
        // two digits at least that a cell shows ("1.5E-07", "1.23456789012346E+15").
        CellText::appendNumber(out.text, number, rs.decimalSeparator);
        // appendNumber writes scientific form only for exponents above 14 or below -4. So "1E15"
        // becomes "1E+15" and "5E-5" becomes "5E-05" once the sign is made explicit and the
        // exponent is padded to two digits.
        const std::size_t e = out.text.find('E');
        if (e != std::string::npos) {
            std::string exponent = out.text.substr(e + 1);
            const char sign = !exponent.empty() && exponent[0] == '-' ? '-' : '+';
            if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
                exponent.erase(0, 1);
            if (exponent.size() < 2) exponent.insert(0, 2 - exponent.size(), '0');
            out.text.replace(e + 1, std::string::npos, sign + exponent);
        }
        out.fit = DisplayedText::Fit::General;
    } else {
        // The format's own text and fill are kept; fitted replaces the text with hashes when it is
        // too wide.
        out.text = std::move(f.text);
        out.fill = std::move(f.fill);
        out.fillAt = f.fillAt;
        out.fit = DisplayedText::Fit::Formatted;
    }
    return out;
}

// Turns a DisplayedText into the string for a cell of the given width.
std::string CellDisplay::fitted(const DisplayedText& shown, int width,
                                const NumberFit::Measure& measure,
                                std::string_view decimalSeparator) {
    // A fill takes the room the text leaves in the cell.
    auto filled = [&]() {
        std::string text = shown.text;
        // room is the width left after the text, and one is the width of one fill. For example,
        // width 100, text 40 and fill 7 insert 60/7 = 8 copies at fillAt, which is clamped to the
        // text's end.
        const int room = width - measure(text), one = measure(shown.fill);
        // A fill of zero width, or wider than the room left, adds nothing.
        if (one > 0 && room >= one) {
            std::string repeats;
            for (int i = 0; i < room / one; ++i) repeats += shown.fill;
            text.insert(std::min(shown.fillAt, text.size()), repeats);
        }
        return text;
    };
    switch (shown.fit) {
        case DisplayedText::Fit::Text:
            return shown.fill.empty() ? shown.text : filled();
        case DisplayedText::Fit::General:
            return NumberFit::general(shown.number, shown.text, width, measure, decimalSeparator);
        case DisplayedText::Fit::Formatted:
            // A filled number is filled only when its bare text fits. Otherwise formatted chooses
            // between the text and hashes.
            if (!shown.fill.empty() && measure(shown.text) <= width) return filled();
            return NumberFit::formatted(shown.text, width, measure);
        case DisplayedText::Fit::Invalid:
            break;
    }
    // Invalid falls through to a row of hashes as wide as the cell allows.
    return NumberFit::hashes(width, measure);
}

}  // namespace vantrel::workbook

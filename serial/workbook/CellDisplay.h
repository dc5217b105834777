#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/RegionalSettings.h"
#include "serial/workbook/NumberFit.h"

namespace vantrel::workbook {

class Workbook;

// What a cell shows: its value written by its number format, as a spreadsheet program shows
// it, beside the cell text the import sends (Workbook::cellText), which stays as it is.
struct DisplayedText {
    // How the text gives way in a cell too narrow for it.
    enum class Fit : std::uint8_t {
        Text,       // cut at the cell's edge when painted
        General,    // a number in general form: written shorter (NumberFit::general)
        Formatted,  // a number its format writes: "#" across the cell when it does not fit
        Invalid,    // a number its format cannot write: "#" across the cell
    };
    std::string text;
    Fit fit = Fit::Text;
    double number = 0;        // the value, for Fit::General
    std::uint32_t color = 0;  // a colour of the format ([Red]), 0xAARRGGBB; 0 for none
    // The format's fill (*x): the character repeated across the rest of the cell, at fillAt
    // in text; empty for none.
    std::string fill = {};
    std::size_t fillAt = 0;
};

// Writes cells as the view shows them.
class CellDisplay {
  public:
    // The cell's value written by its number format with the regional decimal and thousands
    // separators. A number in general form and a date of the built-in formats 14 and 22
    // (the regional short date and time) write the cell text; a formula's number follows the
    // cell's format as a constant does; a text follows the format's text section.
    static DisplayedText of(const Workbook& wb, int sheet, int row, int column,
                            const RegionalSettings& rs);

    // The text in a cell width units wide (measured by measure): a number that does not fit
    // is written shorter or as "#" across the cell (see DisplayedText::Fit); a text stays
    // whole. A fill repeats its character at its place for as many times as the cell has
    // room for.
    static std::string fitted(const DisplayedText& shown, int width,
                              const NumberFit::Measure& measure, std::string_view decimalSeparator);
};

}  // namespace vantrel::workbook

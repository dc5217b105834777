#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/grid/GridRows.h"

namespace vantrel::grid {

// A column as an export writes it.
struct ExportColumn {
    int column = -1;      // grid column
    std::string caption;  // the header
    double width = 10;    // shown width, in widths of the digit 0 of the grid's font
};

// Told how many rows are written out of how many; returns false to cancel.
using ExportProgress = std::function<bool(int done, int total)>;

// The data rows a worksheet holds under its header row (1 048 576 rows in all).
inline constexpr int kXlsxSheetRows = 1048575;

// How a workbook is cut into sheets.
struct XlsxSheets {
    // The first sheet's name (a sheet name as a workbook takes it: at most 31 characters,
    // none of []:*?/\); further sheets are named "<name> (2)", "<name> (3)", ... Empty for the
    // workbook's own names: Sheet1, Sheet2, ...
    std::string name;
    // Data rows a sheet takes before the rows go on in the next sheet, each sheet with the
    // header row (at most kXlsxSheetRows; smaller in tests).
    int rowsPerSheet = kXlsxSheetRows;
};

// A name a workbook takes for a sheet from any text: the characters a sheet name cannot hold
// become "_", and it is cut (at a letter's boundary) so that " (NNN)" still fits after it.
std::string xlsxSheetName(std::string_view text);

// Writes the rows in the grid's order (data positions 0 .. rowCount()-1: filtered, sorted,
// groups flattened in group order) to an .xlsx workbook through libxlsxwriter in
// constant-memory mode: a bold header row, dates as dates in the regional short date format,
// date-and-time and time values likewise, numbers and money as numbers, truth values as
// booleans, texts as texts (digits kept as text stay text), the columns as wide as shown: as
// many digits wide as in the grid, whose font is smaller than a workbook's.
//
// More rows than a sheet holds go on in further sheets (see XlsxSheets), each with the header
// row; the progress counts the rows of every sheet.
//
// The file is written under a temporary name in the same folder and renamed at the end, so a
// cancelled or failed export leaves no file behind. Returns false when cancelled; throws
// vantrel::Error when the file cannot be written.
bool exportXlsx(const GridRows& rows, const std::vector<ExportColumn>& columns,
                const std::string& path, const ExportProgress& progress = {},
                const XlsxSheets& sheets = {});

// The same as CSV: UTF-8 with a byte order mark, values as the grid shows them, separated by ";"
// where the regional decimal separator is "," and by "," otherwise, quoted as RFC 4180 asks
// (fields holding the separator, a quote or a line break, quotes doubled), lines ending CR LF.
bool exportCsv(const GridRows& rows, const std::vector<ExportColumn>& columns,
               const std::string& path, const ExportProgress& progress = {});

}  // namespace vantrel::grid

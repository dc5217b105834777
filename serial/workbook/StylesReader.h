#pragma once

#include <string>
#include <vector>

#include "serial/workbook/CellColors.h"
#include "serial/workbook/LoadState.h"
#include "serial/workbook/Workbook.h"
#include "serial/workbook/ZipPackage.h"

namespace vantrel::workbook {

// Reads the styles part: the cell formats (cellXfs) in order, each with the class of its
// number format (built-in or a custom numFmt of the part), its protection's locked flag, the
// colour its fill paints, its font, alignment and borders.
class StylesReader {
  public:
    // Never empty: a part without cell formats gives the one default style. theme: the
    // colours of the workbook's theme (ThemeReader), which theme colours refer to.
    // defaultFontSize, when given, receives the size of the part's first font (11 without).
    static std::vector<CellStyle> read(const ZipPackage& zip, const std::string& part,
                                       LoadState& state, const std::vector<Argb>& theme = {},
                                       double* defaultFontSize = nullptr);
};

}  // namespace vantrel::workbook

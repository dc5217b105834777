#pragma once

#include <string>
#include <vector>

#include "serial/workbook/CellColors.h"
#include "serial/workbook/LoadState.h"
#include "serial/workbook/Workbook.h"
#include "serial/workbook/ZipPackage.h"

namespace vantrel::workbook {

// Reads the styles part: the cell formats (cellXfs) in order, each with the class of its
// number format (built-in or a custom numFmt of the part), its protection's locked flag and
// the colour its fill paints.
class StylesReader {
  public:
    // Never empty: a part without cell formats gives the one default style. theme: the
    // colours of the workbook's theme (ThemeReader), which theme colours refer to.
    static std::vector<CellStyle> read(const ZipPackage& zip, const std::string& part,
                                       LoadState& state, const std::vector<Argb>& theme = {});
};

}  // namespace vantrel::workbook

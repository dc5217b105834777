#pragma once

#include <string>
#include <vector>

#include "serial/workbook/CellColors.h"
#include "serial/workbook/LoadState.h"
#include "serial/workbook/ZipPackage.h"

namespace vantrel::workbook {

// Reads the colour scheme of the theme part: its twelve colours in the scheme's order (dk1,
// lt1, dk2, lt2, accent1..accent6, hlink, folHlink), 0 for one it does not give.
class ThemeReader {
  public:
    static std::vector<Argb> read(const ZipPackage& zip, const std::string& part, LoadState& state);
};

}  // namespace vantrel::workbook

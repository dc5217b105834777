#pragma once

#include <string>

#include "controls/grid/CellFormat.h"

namespace vantrel::grid {

// A column of a table view, bound by name to a column of the result.
struct GridColumn {
    std::string name;       // the component's name, for example cxGrid1DBTableView1serial_no
    std::string fieldName;  // the result column it shows
    int width = -1;         // the width set in pixels; -1: from the result column's display width
    int field = -1;         // result column index after a load; -1 when the result lacks it
    CellKind kind = CellKind::Plain;
};

}  // namespace vantrel::grid

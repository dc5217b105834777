#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel::workbook::formula {

// Rows or columns inserted into or deleted from one sheet.
struct ReferenceShift {
    bool rows = true;  // rows, otherwise columns
    int at = 0;        // the first inserted or deleted row or column
    int count = 0;     // how many: inserted when positive, deleted when negative
};

// The formula text with its references into the changed sheet moved as the cells they name
// moved, absolute and relative parts alike. A reference to a single deleted cell, or to an
// area, whole rows or whole columns that were deleted entirely, becomes #REF!; an area that
// loses some of its rows or columns shrinks, and one that an insertion falls inside grows.
// A reference pushed past the last row or column becomes #REF!.
//
// changedSheet(name) tells whether a reference written with the sheet prefix name (empty
// for one without a prefix, that is on the formula's own sheet) names the changed sheet.
// A text that does not parse comes back unchanged.
std::string shiftReferences(std::string_view text, const ReferenceShift& shift,
                            const std::function<bool(std::string_view sheet)>& changedSheet);

}  // namespace vantrel::workbook::formula

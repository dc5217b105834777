/*
 * Reports an overrun memory budget as a damaged file, blaming cells when they hold at least half
 * the memory used, otherwise texts and other content.
 */
#include "serial/workbook/LoadState.h"

#include "serial/workbook/PartValues.h"

namespace vantrel::workbook {

void LoadState::overBudget() const {
    std::string what = cellBytes_ * 2 >= used_
                           ? "the workbook has too many cells"
                           : "the workbook's texts and other content are too large";
    if (budget_ < limits_.maxBudget) what += " for a file of its size";
    damaged(part ? *part : std::string("the workbook"), what);
}

}  // namespace vantrel::workbook

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "serial/workbook/Workbook.h"

namespace vantrel::workbook {

// The memory a load may take, tied to the size of the file: a base plus a multiple of the
// file's bytes (a genuine workbook takes a few bytes of memory for each byte of its file),
// never more than the maximum, about 128 million cells.
struct LoadLimits {
    std::uint64_t baseBudget = std::uint64_t{256} << 20;
    std::uint64_t budgetPerFileByte = 40;
    std::uint64_t maxBudget = std::uint64_t{2} << 30;
};

// Reads an .xlsx package into a Workbook. Every failure is a vantrel::Error with the message
// the user sees.
class WorkbookReader {
  public:
    // The formulas are computed with the regional settings given.
    static Workbook readFile(const std::string& path,
                             const RegionalSettings& settings = RegionalSettings());
    static Workbook read(std::string_view bytes, const LoadLimits& limits = {},
                         const RegionalSettings& settings = RegionalSettings());
};

}  // namespace vantrel::workbook

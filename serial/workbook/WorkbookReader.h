#pragma once

#include <string>
#include <string_view>

#include "serial/workbook/Workbook.h"

namespace vantrel::workbook {

// Reads an .xlsx package into a Workbook. Every failure is a vantrel::Error with the message
// the user sees.
class WorkbookReader {
public:
    static Workbook readFile(const std::string& path);
    static Workbook read(std::string_view bytes);
};

}  // namespace vantrel::workbook

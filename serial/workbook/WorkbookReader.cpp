#include "serial/workbook/WorkbookReader.h"

#include "common/Error.h"

namespace vantrel::workbook {

Workbook WorkbookReader::readFile(const std::string&) { throw Error("Unsupported document format"); }
Workbook WorkbookReader::read(std::string_view) { throw Error("Unsupported document format"); }

}  // namespace vantrel::workbook

#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/RegionalSettings.h"
#include "serial/workbook/Workbook.h"

namespace vantrel {

// The JSON text that "Importa" hands to the server for one sheet: one object per data row
// (row indexes 1 to rowCount - 1) with serial_no, cod_art, data_doc and nr_doc taken from
// columns D, P, M and A as cell texts. No whitespace; "[]" when there are no data rows.
class ImportPayload {
  public:
    // The server takes one text value of at most 1 GiB.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 30;
    // Throws vantrel::Error, without building it whole, when the text would be longer than
    // maxBytes: a long text repeated in many cells can make it far larger than the workbook.
    static std::string build(const workbook::Workbook& book, int sheet, const RegionalSettings& rs,
                             std::size_t maxBytes = kMaxBytes);
    // The same text handed to sink in consecutive pieces of about a megabyte, so that a large
    // payload can be written out without being held whole.
    static void write(const workbook::Workbook& book, int sheet, const RegionalSettings& rs,
                      const std::function<void(std::string_view)>& sink);
    // Appends text as a JSON string: " \ / and \b \f \n \r \t escaped with a reverse solidus,
    // the other control characters as \u00XX, everything else unchanged.
    static void appendString(std::string& out, std::string_view text);
};

}  // namespace vantrel

#pragma once

#include <string>
#include <string_view>

#include "serial/workbook/LoadState.h"
#include "serial/workbook/XmlReader.h"

namespace vantrel::workbook {

// Reads the shared strings part: the text of each si item in order (its runs joined,
// phonetic runs left out), each counted as a cell and by its text. A quick scan takes the
// items of plain text straight from the reader's buffer and leaves every other shape to the
// token loop; with scan false the token loop reads everything (to compare the two).
class SharedStringsReader {
  public:
    SharedStringsReader(LoadState& state, const std::string& part, XmlReader& xml, bool scan = true)
        : state_(state), part_(part), xml_(xml), scan_(scan) {}

    void run();

  private:
    void scan();
    void add(std::string_view raw) {
        state_.countCell();
        state_.addText(raw, false);
        ++state_.sharedCount;
    }

    LoadState& state_;
    const std::string& part_;
    XmlReader& xml_;
    bool scan_;
};

}  // namespace vantrel::workbook

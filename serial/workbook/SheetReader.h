#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "serial/workbook/LoadState.h"
#include "serial/workbook/PartValues.h"
#include "serial/workbook/Sheet.h"
#include "serial/workbook/XmlReader.h"

namespace vantrel::workbook {

// Reads one worksheet part into a sheet. The token loop follows the XmlReader through every
// element; inside sheetData, scanCells() first takes the rows and cells of the usual shape
// straight from the reader's buffer (see there) and leaves anything else to the loop.
class SheetReader {
  public:
    // With scan false the token loop reads every element (to compare the two ways).
    SheetReader(LoadState& state, int index, const std::string& part, Sheet& sheet, XmlReader& xml,
                bool scan = true)
        : state_(state), index_(index), part_(part), sheet_(sheet), xml_(xml), scan_(scan) {}

    void run();

  private:
    // One cell as read, its texts still pointing into the buffer or the loop's strings.
    struct CellFields {
        long long column = 0;
        // The t attribute: 0 none, n b e s d, 'S' str, 'i' inlineStr, '?' another value.
        char type = 0;
        std::string_view unknownType;
        std::uint32_t style = 0;
        bool hasValue = false, hasFormula = false, hasInline = false;
        std::string_view value, formula, formulaType, inlineText;
        long long sharedIndex = -1;

        // Back to a cell with nothing read. The texts stay: each is only read where its flag
        // (or the type, for unknownType) says it was found, and clearing them all for every
        // cell of a sheet costs more than the rest of the cell.
        void reset() {
            type = 0;
            style = 0;
            hasValue = hasFormula = hasInline = false;
            sharedIndex = -1;
        }
    };
    struct RawAttribute {
        std::string_view name, raw;
    };
    enum class Scan { Done, Stop, More };

    void readCellAttribute(std::string_view name, std::string_view raw, CellFields& f,
                           long long& row, long long& col);
    static void readCellType(std::string_view raw, CellFields& f);
    void checkCellPosition(long long row, long long col) {
        if (col >= kMaxColumns || row >= kMaxRows) [[unlikely]]
            positionDamaged(row, col);
    }
    [[noreturn, gnu::cold]] void positionDamaged(long long row, long long col);
    void startRow(const std::vector<XmlReader::Attribute>& attrs);
    template <typename Attributes>
    void startRowWith(const Attributes& attrs, std::size_t count);
    void finishRow();
    static void sortByColumn(std::vector<Cell>& cells);
    void mergeRows();
    void storeCell(const CellFields& f);
    [[noreturn, gnu::cold]] void textTooLong() const;
    std::string where(long long column) const {
        return "cell " + columnName(column) + std::to_string(prevRow_ + 1);
    }

    void scanCells();
    Scan scanStartTag(const char*& p, const char* e, bool& empty, bool keep = true);
    Scan scanCell(const char*& p, const char* e);
    const char* scanCommonCell(const char* p);
    bool scanUsualCellTag(const char*& p, const char* e, CellFields& f, long long& row,
                          long long& col, bool& empty);
    Scan scanRow(const char*& p, const char* e);

    LoadState& state_;
    int index_;
    const std::string& part_;
    Sheet& sheet_;
    XmlReader& xml_;
    bool scan_;
    std::string formulaScratch_;

    bool inSheetData_ = false, inRow_ = false;
    long long prevRow_ = -1, prevColumn_ = -1;
    bool rowUnsorted_ = false;        // the current row's cells are out of column order
    bool rowsUnsorted_ = false;       // row elements out of row order or repeated
    std::vector<bool> hiddenStated_;  // per row element: whether it states hidden
    std::unordered_map<long long, std::uint32_t> sharedFormulas_;
    static constexpr std::size_t kMaxScannedAttributes = 16;
    RawAttribute attrs_[kMaxScannedAttributes];
    std::size_t attrCount_ = 0;
    CellFields scanned_;  // the cell scanCell() reads

    // The id of an inline string. A column often repeats the text of the row above (the
    // document's number, kind and partner on each of its rows): that one is known without
    // looking it up.
    std::uint32_t inlineText(long long column, std::string_view raw) {
        if (column >= kRememberedColumns || raw.size() > kRememberedLength)
            return state_.addText(raw, true);
        RememberedText& last = lastText_[column];
        if (!last.valid || last.raw != raw) {
            last.id = state_.addText(raw, true);
            last.raw.assign(raw);
            last.valid = true;
        }
        return last.id;
    }
    struct RememberedText {
        bool valid = false;
        std::uint32_t id = 0;
        std::string raw;
    };
    static constexpr long long kRememberedColumns = 32;
    static constexpr std::size_t kRememberedLength = 256;
    RememberedText lastText_[kRememberedColumns];
    std::uint64_t rowDigits_ = 0, rowDigitsMask_ = 0;
    int rowDigitsLength_ = 0;  // 0: the row's number was not written as plain digits
};

}  // namespace vantrel::workbook

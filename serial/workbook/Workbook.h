#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/RegionalSettings.h"
#include "serial/workbook/NumberFormatClassifier.h"
#include "serial/workbook/Sheet.h"
#include "serial/workbook/StringPool.h"
#include "serial/workbook/Value.h"
#include "serial/workbook/formula/Engine.h"
#include "serial/workbook/formula/ReferenceShift.h"

namespace vantrel::workbook {

// The message of every change refused on a protected sheet.
inline constexpr std::string_view kProtectedMessage =
    "The cell that you are trying to change is protected and therefore read-only.";

// What a cell's style says: how its number format shows numbers, whether protection locks
// it, and the colour its fill paints (0xAARRGGBB, 0 for none).
struct CellStyle {
    NumberClass numberClass = NumberClass::General;
    bool locked = true;
    // The built-in format 14 or 22: the regional short date (and time), as the cell text
    // writes it.
    bool regionalDate = false;
    std::uint32_t fill = 0;
    // The number format's code (a built-in format's own code, or the part's custom one).
    std::string format = "General";

    // The font, as it differs from the workbook's default font: size in points (0: the
    // default's), colour 0xAARRGGBB (0: automatic).
    bool bold = false, italic = false, underline = false, strike = false;
    float fontSize = 0;
    std::uint32_t fontColor = 0;
    // Alignment: horizontal as written (general, left, center, right, fill, justify,
    // centerContinuous, distributed), vertical (bottom, top, center, justify, distributed).
    enum class Horizontal : std::uint8_t {
        General,
        Left,
        Center,
        Right,
        Fill,
        Justify,
        CenterContinuous,
        Distributed
    };
    enum class Vertical : std::uint8_t { Bottom, Top, Center, Justify, Distributed };
    Horizontal horizontal = Horizontal::General;
    Vertical vertical = Vertical::Bottom;
    bool wrap = false;
    std::uint8_t indent = 0;
    // Borders, left, right, top, bottom: each a line style and its colour (0: automatic).
    enum class Line : std::uint8_t {
        None,
        Thin,
        Medium,
        Thick,
        Dashed,
        Dotted,
        Double,
        Hair,
        MediumDashed,
        DashDot,
        MediumDashDot,
        DashDotDot,
        MediumDashDotDot,
        SlantDashDot
    };
    struct Border {
        Line line = Line::None;
        std::uint32_t color = 0;
    };
    Border borders[4];
};

// What a cell holds, as the view and the payload see it.
enum class CellKind : std::uint8_t { Absent, Blank, Text, Number, Boolean, Error, Formula };

// A loaded .xlsx workbook: sheets in order, each a sparse table of cells, plus the formula
// results. Rows and columns count from 0 (row 0 is the sheet's row 1, column 0 is column A).
// Copyable and movable: a copy is independent of the original.
//
// Every accessor taking (sheet, row, column) accepts any values: an index outside the sheet
// or the workbook reads as an absent cell (blank, empty text). Editing functions throw
// vantrel::Error with kProtectedMessage when the sheet's protection refuses the change, and
// std::out_of_range for a sheet index that does not exist.
class Workbook {
  public:
    // The start-up workbook: one empty, visible, unprotected sheet named "Sheet1".
    Workbook();
    static Workbook blank() { return Workbook(); }

    // Reads the whole .xlsx file. Throws vantrel::Error with the reader's message:
    // "Unsupported document format" when the content is no workbook, otherwise a message that
    // names the damaged part and what is wrong with it.
    // The formulas follow the regional settings given (VALUE, TEXT, DATEVALUE, numbers joined
    // to text); a formula whose computation needs more work than the reader allows fails the
    // load as a damaged workbook.
    static Workbook load(const std::string& path,
                         const RegionalSettings& settings = RegionalSettings());
    // The same over bytes already in memory (the file's name only goes into messages).
    static Workbook loadFromMemory(std::string_view bytes,
                                   const RegionalSettings& settings = RegionalSettings());

    Workbook(const Workbook&);
    Workbook& operator=(const Workbook&);
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    // --- Sheets -------------------------------------------------------------------------
    int sheetCount() const;
    const std::string& sheetName(int sheet) const;
    // False for a sheet whose state is exactly "hidden": loaded, but no tab is shown.
    bool sheetVisible(int sheet) const;
    int activeSheet() const;
    void setActiveSheet(int sheet);
    bool date1904() const;
    // The size in points of the workbook's default font (the first font of its styles).
    double defaultFontSize() const { return defaultFontSize_; }
    // Direct read access to a sheet's rows and cells (layout, row iteration).
    const Sheet& sheet(int sheet) const;

    // --- Size ---------------------------------------------------------------------------
    // The index of the last existing row + 1; 0 for a sheet without rows.
    int rowCount(int sheet) const;
    // The index of the last existing column + 1 (cells and col elements, see Sheet).
    int columnCount(int sheet) const;

    // --- Cells --------------------------------------------------------------------------
    CellKind cellKind(int sheet, int row, int column) const;
    // The cell's text as the view shows it and the import sends it. An absent cell gives "".
    std::string cellText(int sheet, int row, int column, const RegionalSettings& rs) const;
    // The same without copying when possible: the result points either into the workbook's
    // strings (valid until the next edit) or into scratch.
    std::string_view cellText(int sheet, int row, int column, const RegionalSettings& rs,
                              std::string& scratch) const;
    // The text of a stored cell of the sheet (for walking a sheet's rows quickly).
    std::string_view cellText(int sheet, const Cell& cell, const RegionalSettings& rs,
                              std::string& scratch) const;
    // The value of a constant cell, or a formula's computed result.
    Value cellValue(int sheet, int row, int column) const;
    // A formula cell's formula without the leading "="; empty for any other cell.
    std::string formulaText(int sheet, int row, int column) const;
    // How the cell's number format shows numbers.
    NumberClass numberClass(int sheet, int row, int column) const;
    // The cell's style; for an absent cell its row's style, else its column's, else the
    // default style.
    const CellStyle& cellStyle(int sheet, int row, int column) const;
    // True unless the cell's style marks it unlocked (an absent cell is locked).
    bool cellLocked(int sheet, int row, int column) const;
    // The colour the cell's fill paints, 0xAARRGGBB; 0 for no fill (and an absent cell).
    std::uint32_t cellFill(int sheet, int row, int column) const;
    // True when the sheet's view shows formulas instead of their results.
    bool showFormulas(int sheet) const;

    // --- Layout (values as the file states them) ------------------------------------------
    // Width in characters of the default font where a col element sets one.
    std::optional<double> columnWidth(int sheet, int column) const;
    double defaultColumnWidth(int sheet) const;
    bool columnHidden(int sheet, int column) const;
    // Height in points where the row sets one.
    std::optional<double> rowHeight(int sheet, int row) const;
    // True when the row's height was set by hand (customHeight, or resized): it does not
    // grow to its cells' wrapped text.
    bool rowHeightCustom(int sheet, int row) const;
    // The cells holding a value whose style wraps their text, in rows that show and whose
    // height was not set by hand, in sheet order (each a range of one cell).
    std::vector<CellRange> wrappedCells(int sheet) const;
    double defaultRowHeight(int sheet) const;
    bool rowHidden(int sheet, int row) const;

    // --- Protection -----------------------------------------------------------------------
    bool isProtected(int sheet) const;
    // Protect(sheet): locked cells refuse changes; inserting, deleting and resizing rows and
    // columns and sorting are refused; unlocked cells stay editable.
    void protect(int sheet);
    void unprotect(int sheet);

    // --- Edits (formulas are recomputed after each one) ---------------------------------------
    void setText(int sheet, int row, int column, std::string_view text);
    void setNumber(int sheet, int row, int column, double value);
    // The formula with or without its leading "=".
    void setFormula(int sheet, int row, int column, std::string_view formula);
    // What a user typed into a cell: "=..." a formula, a number in the regional form (decimal
    // separator of rs) a number, "" clears the cell, anything else text.
    void enter(int sheet, int row, int column, std::string_view typed, const RegionalSettings& rs);
    // Removes the cells of the rectangle (inclusive bounds).
    void clearCells(int sheet, int row0, int column0, int row1, int column1);
    void insertRows(int sheet, int row, int count = 1);
    void deleteRows(int sheet, int row, int count = 1);
    void insertColumns(int sheet, int column, int count = 1);
    void deleteColumns(int sheet, int column, int count = 1);
    void setRowHeight(int sheet, int row, double points);
    void setColumnWidth(int sheet, int column, double characters);
    // Sorts the rows row0..row1 (inclusive) by the values in column: numbers before texts
    // before booleans before errors, blanks last, ties keeping their order.
    void sortRows(int sheet, int row0, int row1, int column, bool ascending = true);

    // For the formula engine and tests: the number of registered formulas.
    std::size_t formulaCount() const;
    // The regional settings the formulas follow; setting them computes the formulas again.
    void setRegionalSettings(const RegionalSettings& settings);
    // Computes every formula again, as a load does (throws formula::WorkLimitError as it does).
    void recalculate();
    // The work the last computation of the formulas did, in the units of the engine's budget.
    std::uint64_t formulaWork() const;

  private:
    friend class WorkbookReader;
    friend class WorkbookLoader;
    friend class WorkbookHost;
    using Style = CellStyle;

    const Cell* findCell(int sheet, int row, int column) const;
    const Style& styleOf(const Cell& c) const;
    Sheet& editable(int sheet);
    void checkCellsEditable(int sheet, int row0, int column0, int row1, int column1) const;
    void checkStructureEditable(int sheet) const;
    Cell& cellForWrite(int sheet, int row, int column);
    // Computes every formula; throws formula::WorkLimitError when they need more work than a
    // pass may do.
    void recompute();
    // A copy to return to should the formulas after an edit need more work than a pass may
    // do; none when the workbook has no formulas and the edit adds none.
    std::unique_ptr<Workbook> snapshot(bool addsFormula = false) const;
    // Recomputes after an edit; on WorkLimitError the workbook returns to its state before
    // the edit and the error goes on to the caller.
    void recomputeAfterEdit(std::unique_ptr<Workbook> before);
    // Registers the formulas again at their cells' positions; after rows or columns of
    // changedSheet moved, their references into that sheet follow the move first.
    void rebuildFormulas(int changedSheet = -1, const formula::ReferenceShift* shift = nullptr);

    std::vector<Sheet> sheets_;
    std::vector<Style> styles_;
    StringPool strings_;
    formula::Engine engine_;
    int active_ = 0;
    bool date1904_ = false;
    double defaultFontSize_ = 11;
};

}  // namespace vantrel::workbook

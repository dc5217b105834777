#include "serial/workbook/Workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "common/Error.h"
#include "serial/workbook/CellText.h"
#include "serial/workbook/WorkbookHost.h"
#include "serial/workbook/WorkbookReader.h"

namespace vantrel::workbook {
namespace {

const Sheet kNoSheet{};

}  // namespace

Workbook::Workbook() {
    Sheet s;
    s.name = "Sheet1";
    sheets_.push_back(std::move(s));
    styles_.push_back(Style{});
}

Workbook Workbook::load(const std::string& path, const RegionalSettings& settings) {
    return WorkbookReader::readFile(path, settings);
}
Workbook Workbook::loadFromMemory(std::string_view bytes, const RegionalSettings& settings) {
    return WorkbookReader::read(bytes, LoadLimits(), settings);
}

Workbook::Workbook(const Workbook&) = default;
Workbook& Workbook::operator=(const Workbook&) = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

int Workbook::sheetCount() const { return static_cast<int>(sheets_.size()); }
const std::string& Workbook::sheetName(int s) const { return sheet(s).name; }
bool Workbook::sheetVisible(int s) const { return sheet(s).visible; }
int Workbook::activeSheet() const { return active_; }
void Workbook::setActiveSheet(int s) {
    if (s < 0 || s >= sheetCount()) throw std::out_of_range("sheet index");
    active_ = s;
}
bool Workbook::date1904() const { return date1904_; }

const Sheet& Workbook::sheet(int s) const {
    if (s < 0 || s >= sheetCount()) return kNoSheet;
    return sheets_[static_cast<std::size_t>(s)];
}

int Workbook::rowCount(int s) const { return sheet(s).rowCount(); }
int Workbook::columnCount(int s) const { return sheet(s).columnCount; }
bool Workbook::showFormulas(int s) const { return sheet(s).showFormulas; }
std::size_t Workbook::formulaCount() const { return engine_.size(); }
void Workbook::recalculate() { recompute(); }
void Workbook::setRegionalSettings(const RegionalSettings& settings) {
    auto before = snapshot();
    engine_.setRegionalSettings(settings);
    recomputeAfterEdit(std::move(before));
}
std::uint64_t Workbook::formulaWork() const { return engine_.workDone(); }

const Cell* Workbook::findCell(int s, int row, int column) const {
    const Sheet& sh = sheet(s);
    std::int64_t pos = sh.findCell(row, column);
    return pos < 0 ? nullptr : &sh.cells[static_cast<std::size_t>(pos)];
}

const Workbook::Style& Workbook::styleOf(const Cell& c) const {
    return c.style < styles_.size() ? styles_[c.style] : styles_[0];
}

CellKind Workbook::cellKind(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    if (!c) return CellKind::Absent;
    switch (c->type) {
        case Cell::Type::Blank:
            return CellKind::Blank;
        case Cell::Type::Number:
            return CellKind::Number;
        case Cell::Type::Text:
            return CellKind::Text;
        case Cell::Type::Boolean:
            return CellKind::Boolean;
        case Cell::Type::Error:
            return CellKind::Error;
        default:
            return CellKind::Formula;
    }
}

std::string Workbook::cellText(int s, int row, int column, const RegionalSettings& rs) const {
    std::string scratch;
    return std::string(cellText(s, row, column, rs, scratch));
}

std::string_view Workbook::cellText(int s, int row, int column, const RegionalSettings& rs,
                                    std::string& out) const {
    const Cell* c = findCell(s, row, column);
    if (!c) return {};
    return cellText(s, *c, rs, out);
}

std::string_view Workbook::cellText(int s, const Cell& cell, const RegionalSettings& rs,
                                    std::string& out) const {
    const Cell* c = &cell;
    out.clear();
    switch (c->type) {
        case Cell::Type::Blank:
            return {};
        case Cell::Type::Text:
            return strings_.get(c->id());
        case Cell::Type::Boolean:
            return c->payload ? "TRUE" : "FALSE";
        case Cell::Type::Error:
            return errorLiteral(static_cast<ErrorValue>(std::min<std::uint64_t>(c->payload, 6)));
        case Cell::Type::Number: {
            double v = c->number();
            NumberClass cls = styleOf(*c).numberClass;
            if (cls == NumberClass::TimeOnly)
                CellText::appendTimeOfDay(out, v, rs);
            else if (cls != NumberClass::Date || !CellText::appendDateTime(out, v, date1904_, rs))
                CellText::appendNumber(out, v, rs.decimalSeparator);
            return out;
        }
        case Cell::Type::Formula:
        case Cell::Type::ArrayFormula: {
            if (sheet(s).showFormulas) {
                out = "=" + engine_.text(c->id());
                return out;
            }
            const Value& r = engine_.result(c->id());
            switch (r.type) {
                case Value::Type::None:
                    return "0";
                case Value::Type::Number:
                    CellText::appendNumber(out, r.number, rs.decimalSeparator);
                    return out;
                case Value::Type::Text:
                    return r.text;
                case Value::Type::Boolean:
                    return r.boolean ? rs.trueText : rs.falseText;
                case Value::Type::Error:
                    return errorLiteral(r.error);
            }
        }
    }
    return {};
}

Value Workbook::cellValue(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    if (!c) return Value::none();
    switch (c->type) {
        case Cell::Type::Blank:
            return Value::none();
        case Cell::Type::Number:
            return Value::ofNumber(c->number());
        case Cell::Type::Text:
            return Value::ofText(std::string(strings_.get(c->id())));
        case Cell::Type::Boolean:
            return Value::ofBoolean(c->payload != 0);
        case Cell::Type::Error:
            return Value::ofError(static_cast<ErrorValue>(std::min<std::uint64_t>(c->payload, 6)));
        default: {
            // A formula without a result is a 0 to everything but its own cell's text.
            const Value& r = engine_.result(c->id());
            return r.type == Value::Type::None ? Value::ofNumber(0) : r;
        }
    }
}

std::string Workbook::formulaText(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    if (!c || !c->isFormula()) return {};
    return engine_.text(c->id());
}

NumberClass Workbook::numberClass(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    return c ? styleOf(*c).numberClass : NumberClass::General;
}

const CellStyle& Workbook::cellStyle(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    if (c) return styleOf(*c);
    // A cell that does not exist takes its row's style, else its column's.
    static const CellStyle none;
    if (s < 0 || s >= sheetCount()) return none;
    const Sheet& sh = sheets_[static_cast<std::size_t>(s)];
    std::uint32_t style = 0;
    const int pos = sh.findRow(row);
    if (pos >= 0) style = sh.rows[static_cast<std::size_t>(pos)].style;
    if (!style) {
        const ColumnRange* range = sh.columnRange(column);
        style = range ? range->style : (column >= sh.columnCount ? sh.defaultColumnStyle : 0);
    }
    return style && style < styles_.size() ? styles_[style] : none;
}

bool Workbook::cellLocked(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    return c ? styleOf(*c).locked : true;
}

std::uint32_t Workbook::cellFill(int s, int row, int column) const {
    const Cell* c = findCell(s, row, column);
    return c ? styleOf(*c).fill : 0;
}

std::optional<double> Workbook::columnWidth(int s, int column) const {
    const ColumnRange* r = sheet(s).columnRange(column);
    if (!r || !r->hasWidth) return std::nullopt;
    return r->width;
}
double Workbook::defaultColumnWidth(int s) const { return sheet(s).defaultColumnWidth; }
bool Workbook::columnHidden(int s, int column) const {
    const ColumnRange* r = sheet(s).columnRange(column);
    return r && r->hidden;
}
std::optional<double> Workbook::rowHeight(int s, int row) const {
    const Sheet& sh = sheet(s);
    int pos = sh.findRow(row);
    if (pos < 0 || !sh.rows[static_cast<std::size_t>(pos)].hasHeight) return std::nullopt;
    return sh.rows[static_cast<std::size_t>(pos)].height;
}
bool Workbook::rowHeightCustom(int s, int row) const {
    const Sheet& sh = sheet(s);
    int pos = sh.findRow(row);
    return pos >= 0 && sh.rows[static_cast<std::size_t>(pos)].customHeight;
}
std::vector<CellRange> Workbook::wrappedCells(int s) const {
    std::vector<CellRange> out;
    std::vector<bool> wraps(styles_.size());
    bool any = false;
    for (std::size_t k = 0; k < styles_.size(); ++k) {
        wraps[k] = styles_[k].wrap;
        any = any || styles_[k].wrap;
    }
    if (!any) return out;
    const Sheet& sh = sheet(s);
    for (std::size_t pos = 0; pos < sh.rows.size(); ++pos) {
        const Row& r = sh.rows[pos];
        if (r.customHeight || r.hidden) continue;
        for (std::size_t k = sh.rowBegin(pos); k < sh.rowEnd(pos); ++k) {
            const Cell& c = sh.cells[k];
            if (c.type != Cell::Type::Blank && wraps[c.style < wraps.size() ? c.style : 0]) {
                const int row = static_cast<int>(r.index);
                out.push_back({row, c.column, row, c.column});
            }
        }
    }
    return out;
}
double Workbook::defaultRowHeight(int s) const { return sheet(s).defaultRowHeight; }
bool Workbook::rowHidden(int s, int row) const {
    const Sheet& sh = sheet(s);
    int pos = sh.findRow(row);
    return pos >= 0 && sh.rows[static_cast<std::size_t>(pos)].hidden;
}

bool Workbook::isProtected(int s) const { return sheet(s).isProtected; }
void Workbook::protect(int s) { editable(s).isProtected = true; }
void Workbook::unprotect(int s) { editable(s).isProtected = false; }

// --- Edits -----------------------------------------------------------------------------

Sheet& Workbook::editable(int s) {
    if (s < 0 || s >= sheetCount()) throw std::out_of_range("sheet index");
    return sheets_[static_cast<std::size_t>(s)];
}

void Workbook::checkCellsEditable(int s, int row0, int column0, int row1, int column1) const {
    const Sheet& sh = sheet(s);
    if (!sh.isProtected) return;
    // An absent cell takes the default style, which is locked.
    for (int r = row0; r <= row1; ++r)
        for (int c = column0; c <= column1; ++c)
            if (cellLocked(s, r, c)) throw Error(std::string(kProtectedMessage));
}

void Workbook::checkStructureEditable(int s) const {
    if (sheet(s).isProtected) throw Error(std::string(kProtectedMessage));
}

namespace {
void checkPosition(int row, int column) {
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw std::out_of_range("cell position");
}
}  // namespace

Cell& Workbook::cellForWrite(int s, int row, int column) {
    checkPosition(row, column);
    Sheet& sh = editable(s);
    auto it = std::lower_bound(sh.rows.begin(), sh.rows.end(), static_cast<std::uint32_t>(row),
                               [](const Row& r, std::uint32_t v) { return r.index < v; });
    std::size_t pos = static_cast<std::size_t>(it - sh.rows.begin());
    if (it == sh.rows.end() || it->index != static_cast<std::uint32_t>(row)) {
        Row r;
        r.index = static_cast<std::uint32_t>(row);
        r.firstCell = static_cast<std::uint32_t>(pos < sh.rows.size() ? sh.rows[pos].firstCell
                                                                      : sh.cells.size());
        sh.rows.insert(sh.rows.begin() + static_cast<std::ptrdiff_t>(pos), r);
    }
    std::size_t lo = sh.rowBegin(pos), hi = sh.rowEnd(pos);
    std::size_t at = lo;
    while (at < hi && sh.cells[at].column < column) ++at;
    if (at < hi && sh.cells[at].column == column) return sh.cells[at];
    Cell c;
    c.column = static_cast<std::uint16_t>(column);
    sh.cells.insert(at, 1, c);
    for (std::size_t k = pos + 1; k < sh.rows.size(); ++k) ++sh.rows[k].firstCell;
    sh.columnCount = std::max(sh.columnCount, column + 1);
    return sh.cells[at];
}

void Workbook::setText(int s, int row, int column, std::string_view text) {
    checkCellsEditable(s, row, column, row, column);
    auto before = snapshot();
    Cell& c = cellForWrite(s, row, column);
    bool wasFormula = c.isFormula();
    c.type = Cell::Type::Text;
    c.payload = strings_.add(text);
    if (wasFormula) rebuildFormulas();
    recomputeAfterEdit(std::move(before));
}

void Workbook::setNumber(int s, int row, int column, double value) {
    checkCellsEditable(s, row, column, row, column);
    if (!std::isfinite(value)) throw std::invalid_argument("number is not finite");
    auto before = snapshot();
    Cell& c = cellForWrite(s, row, column);
    bool wasFormula = c.isFormula();
    c.type = Cell::Type::Number;
    c.setNumber(value);
    if (wasFormula) rebuildFormulas();
    recomputeAfterEdit(std::move(before));
}

void Workbook::setFormula(int s, int row, int column, std::string_view formula) {
    checkCellsEditable(s, row, column, row, column);
    if (!formula.empty() && formula.front() == '=') formula.remove_prefix(1);
    auto before = snapshot(true);
    Cell& c = cellForWrite(s, row, column);
    bool wasFormula = c.isFormula();
    c.type = Cell::Type::Formula;
    c.payload = engine_.add(s, row, column, formula);
    if (wasFormula) rebuildFormulas();
    recomputeAfterEdit(std::move(before));
}

void Workbook::enter(int s, int row, int column, std::string_view typed,
                     const RegionalSettings& rs) {
    if (typed.empty()) {
        clearCells(s, row, column, row, column);
        return;
    }
    if (typed.front() == '=' && typed.size() > 1) {
        setFormula(s, row, column, typed);
        return;
    }
    std::string normal(typed);
    if (rs.decimalSeparator != ".") {
        std::size_t at = normal.find(rs.decimalSeparator);
        if (at != std::string::npos && normal.find('.') == std::string::npos)
            normal.replace(at, rs.decimalSeparator.size(), ".");
    }
    double v = 0;
    const char* first = normal.data();
    const char* last = normal.data() + normal.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, v);
    bool letters = normal.find_first_of("iInN") != std::string::npos;  // inf, nan
    if (ec == std::errc() && end == last && !letters && std::isfinite(v))
        setNumber(s, row, column, v);
    else
        setText(s, row, column, typed);
}

void Workbook::clearCells(int s, int row0, int column0, int row1, int column1) {
    if (row0 > row1) std::swap(row0, row1);
    if (column0 > column1) std::swap(column0, column1);
    row0 = std::max(row0, 0);
    column0 = std::max(column0, 0);
    Sheet& sh = editable(s);
    if (sh.isProtected) {
        // Only existing cells can be unlocked; an absent cell inside the range is locked, but
        // clearing it changes nothing, so only existing cells are checked.
        for (std::size_t p = 0; p < sh.rows.size(); ++p) {
            int r = static_cast<int>(sh.rows[p].index);
            if (r < row0 || r > row1) continue;
            for (std::size_t k = sh.rowBegin(p); k < sh.rowEnd(p); ++k) {
                const Cell& c = sh.cells[k];
                if (c.column >= column0 && c.column <= column1 && styleOf(c).locked)
                    throw Error(std::string(kProtectedMessage));
            }
        }
    }
    auto before = snapshot();
    bool formulas = false;
    PagedArray<Cell> kept;
    for (std::size_t p = 0; p < sh.rows.size(); ++p) {
        int r = static_cast<int>(sh.rows[p].index);
        std::size_t b = sh.rowBegin(p), e = sh.rowEnd(p);
        sh.rows[p].firstCell = static_cast<std::uint32_t>(kept.size());
        for (std::size_t k = b; k < e; ++k) {
            const Cell& c = sh.cells[k];
            if (r >= row0 && r <= row1 && c.column >= column0 && c.column <= column1) {
                formulas = formulas || c.isFormula();
                continue;
            }
            kept.push_back(c);
        }
    }
    sh.cells = std::move(kept);
    if (formulas) rebuildFormulas();
    recomputeAfterEdit(std::move(before));
}

namespace {

// Sets the sheet's column count: one past the last column a cell or a col range reaches.
void recomputeColumnCount(Sheet& sh) {
    int n = 0;
    for (std::size_t k = 0; k < sh.cells.size(); ++k) n = std::max(n, sh.cells[k].column + 1);
    for (const ColumnRange& r : sh.columns) n = std::max(n, r.last + 1);
    sh.columnCount = n;
}

// Moves every cell of the sheet within its row: to(cell) gives its new column, or a negative
// one for a cell that goes. The rows stay, pointing at their cells' new places.
template <class To>
void moveCellsInRows(Sheet& sh, To to) {
    PagedArray<Cell> cells;
    for (std::size_t p = 0; p < sh.rows.size(); ++p) {
        std::size_t b = sh.rowBegin(p), e = sh.rowEnd(p);
        sh.rows[p].firstCell = static_cast<std::uint32_t>(cells.size());
        for (std::size_t k = b; k < e; ++k) {
            Cell c = sh.cells[k];
            const int column = to(c);
            if (column < 0) continue;
            c.column = static_cast<std::uint16_t>(column);
            cells.push_back(c);
        }
    }
    sh.cells = std::move(cells);
}

}  // namespace

void Workbook::insertRows(int s, int row, int count) {
    checkStructureEditable(s);
    Sheet& sh = editable(s);
    if (count <= 0 || row < 0 || row >= kMaxRows) return;
    auto before = snapshot();
    std::size_t keepRows = sh.rows.size();
    for (std::size_t p = 0; p < sh.rows.size(); ++p) {
        Row& r = sh.rows[p];
        if (static_cast<int>(r.index) < row) continue;
        long long moved = static_cast<long long>(r.index) + count;
        if (moved >= kMaxRows) {
            keepRows = p;
            break;
        }
        r.index = static_cast<std::uint32_t>(moved);
    }
    if (keepRows < sh.rows.size()) {
        sh.cells.truncate(sh.rows[keepRows].firstCell);
        sh.rows.resize(keepRows);
    }
    const formula::ReferenceShift shift{true, row, count};
    rebuildFormulas(s, &shift);
    recomputeAfterEdit(std::move(before));
}

void Workbook::deleteRows(int s, int row, int count) {
    checkStructureEditable(s);
    Sheet& sh = editable(s);
    if (count <= 0 || row < 0) return;
    auto before = snapshot();
    long long end = static_cast<long long>(row) + count;
    std::vector<Row> rows;
    PagedArray<Cell> cells;
    for (std::size_t p = 0; p < sh.rows.size(); ++p) {
        Row r = sh.rows[p];
        if (r.index >= static_cast<std::uint32_t>(row) && r.index < end) continue;
        if (r.index >= end) r.index = static_cast<std::uint32_t>(r.index - count);
        std::size_t b = sh.rowBegin(p), e = sh.rowEnd(p);
        r.firstCell = static_cast<std::uint32_t>(cells.size());
        for (std::size_t k = b; k < e; ++k) cells.push_back(sh.cells[k]);
        rows.push_back(r);
    }
    sh.rows = std::move(rows);
    sh.cells = std::move(cells);
    const formula::ReferenceShift shift{true, row, -count};
    rebuildFormulas(s, &shift);
    recomputeAfterEdit(std::move(before));
}

void Workbook::insertColumns(int s, int column, int count) {
    checkStructureEditable(s);
    Sheet& sh = editable(s);
    if (count <= 0 || column < 0 || column >= kMaxColumns) return;
    auto before = snapshot();
    moveCellsInRows(sh, [&](const Cell& c) {
        if (c.column < column) return static_cast<int>(c.column);
        return c.column + count < kMaxColumns ? c.column + count : -1;
    });
    std::vector<ColumnRange> ranges;
    for (ColumnRange r : sh.columns) {
        if (r.last >= column) {
            if (r.first >= column) r.first += count;
            r.last = std::min(r.last + count, kMaxColumns - 1);
            if (r.first > r.last) continue;
        }
        ranges.push_back(r);
    }
    sh.columns = std::move(ranges);
    recomputeColumnCount(sh);
    const formula::ReferenceShift shift{false, column, count};
    rebuildFormulas(s, &shift);
    recomputeAfterEdit(std::move(before));
}

void Workbook::deleteColumns(int s, int column, int count) {
    checkStructureEditable(s);
    Sheet& sh = editable(s);
    if (count <= 0 || column < 0) return;
    auto before = snapshot();
    int end =
        static_cast<int>(std::min<long long>(static_cast<long long>(column) + count, kMaxColumns));
    int n = end - column;
    moveCellsInRows(sh, [&](const Cell& c) {
        if (c.column < column) return static_cast<int>(c.column);
        return c.column >= end ? c.column - n : -1;
    });
    std::vector<ColumnRange> ranges;
    for (ColumnRange r : sh.columns) {
        // The part of the range left of the deleted columns, and the part right of them.
        ColumnRange left = r, right = r;
        left.last = std::min(r.last, column - 1);
        right.first = std::max(r.first, end) - n;
        right.last = r.last - n;
        if (left.first <= left.last) ranges.push_back(left);
        if (right.first <= right.last && r.last >= end) {
            if (!ranges.empty() && ranges.back().last + 1 == right.first &&
                ranges.back().width == right.width && ranges.back().hasWidth == right.hasWidth &&
                ranges.back().hidden == right.hidden)
                ranges.back().last = right.last;
            else
                ranges.push_back(right);
        }
    }
    sh.columns = std::move(ranges);
    recomputeColumnCount(sh);
    const formula::ReferenceShift shift{false, column, -count};
    rebuildFormulas(s, &shift);
    recomputeAfterEdit(std::move(before));
}

void Workbook::setRowHeight(int s, int row, double points) {
    checkStructureEditable(s);
    checkPosition(row, 0);
    Sheet& sh = editable(s);
    auto it = std::lower_bound(sh.rows.begin(), sh.rows.end(), static_cast<std::uint32_t>(row),
                               [](const Row& r, std::uint32_t v) { return r.index < v; });
    if (it == sh.rows.end() || it->index != static_cast<std::uint32_t>(row)) {
        Row r;
        r.index = static_cast<std::uint32_t>(row);
        r.firstCell =
            static_cast<std::uint32_t>(it == sh.rows.end() ? sh.cells.size() : it->firstCell);
        it = sh.rows.insert(it, r);
    }
    it->height = static_cast<float>(points);
    it->hasHeight = true;
    it->customHeight = true;
}

void Workbook::setColumnWidth(int s, int column, double characters) {
    checkStructureEditable(s);
    checkPosition(0, column);
    Sheet& sh = editable(s);
    std::vector<ColumnRange> ranges;
    bool placed = false;
    for (const ColumnRange& r : sh.columns) {
        if (r.last < column || r.first > column) {
            if (!placed && r.first > column) {
                ranges.push_back(ColumnRange{column, column, characters, true, false});
                placed = true;
            }
            ranges.push_back(r);
            continue;
        }
        if (r.first < column) {
            ColumnRange left = r;
            left.last = column - 1;
            ranges.push_back(left);
        }
        ColumnRange mid = r;
        mid.first = mid.last = column;
        mid.width = characters;
        mid.hasWidth = true;
        ranges.push_back(mid);
        placed = true;
        if (r.last > column) {
            ColumnRange right = r;
            right.first = column + 1;
            ranges.push_back(right);
        }
    }
    if (!placed) ranges.push_back(ColumnRange{column, column, characters, true, false});
    sh.columns = std::move(ranges);
    sh.columnCount = std::max(sh.columnCount, column + 1);
}

void Workbook::sortRows(int s, int row0, int row1, int column, bool ascending) {
    checkStructureEditable(s);
    Sheet& sh = editable(s);
    if (row0 > row1) std::swap(row0, row1);
    auto before = snapshot();
    struct Entry {
        std::size_t pos;
        Value key;
    };
    std::vector<Entry> entries;
    for (std::size_t p = 0; p < sh.rows.size(); ++p) {
        int r = static_cast<int>(sh.rows[p].index);
        if (r >= row0 && r <= row1) entries.push_back({p, cellValue(s, r, column)});
    }
    auto rank = [](const Value& v) {
        switch (v.type) {
            case Value::Type::Number:
                return 0;
            case Value::Type::Text:
                return 1;
            case Value::Type::Boolean:
                return 2;
            case Value::Type::Error:
                return 3;
            default:
                return 4;
        }
    };
    auto less = [&](const Entry& a, const Entry& b) {
        int ra = rank(a.key), rb = rank(b.key);
        if (ra == 4 || rb == 4) return ra < rb;  // blanks last in both directions
        if (ra != rb) return ascending ? ra < rb : ra > rb;
        bool lt = false, gt = false;
        switch (a.key.type) {
            case Value::Type::Number:
                lt = a.key.number < b.key.number;
                gt = b.key.number < a.key.number;
                break;
            case Value::Type::Text: {
                auto fold = [](const std::string& t) {
                    std::string f = t;
                    for (char& ch : f)
                        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
                    return f;
                };
                std::string fa = fold(a.key.text), fb = fold(b.key.text);
                lt = fa < fb;
                gt = fb < fa;
                break;
            }
            case Value::Type::Boolean:
                lt = !a.key.boolean && b.key.boolean;
                gt = a.key.boolean && !b.key.boolean;
                break;
            case Value::Type::Error:
                lt = a.key.error < b.key.error;
                gt = b.key.error < a.key.error;
                break;
            default:
                break;
        }
        return ascending ? lt : gt;
    };
    std::stable_sort(entries.begin(), entries.end(), less);

    std::vector<Row> rows;
    PagedArray<Cell> cells;
    auto copyRow = [&](std::size_t p, std::uint32_t index) {
        Row r = sh.rows[p];
        r.index = index;
        r.firstCell = static_cast<std::uint32_t>(cells.size());
        for (std::size_t k = sh.rowBegin(p); k < sh.rowEnd(p); ++k) cells.push_back(sh.cells[k]);
        rows.push_back(r);
    };
    bool placed = false;
    for (std::size_t p = 0; p < sh.rows.size(); ++p) {
        int r = static_cast<int>(sh.rows[p].index);
        if (r < row0 || r > row1) {
            if (r > row1 && !placed) {
                for (std::size_t k = 0; k < entries.size(); ++k)
                    copyRow(entries[k].pos, static_cast<std::uint32_t>(row0 + static_cast<int>(k)));
                placed = true;
            }
            copyRow(p, static_cast<std::uint32_t>(r));
        }
    }
    if (!placed)
        for (std::size_t k = 0; k < entries.size(); ++k)
            copyRow(entries[k].pos, static_cast<std::uint32_t>(row0 + static_cast<int>(k)));
    sh.rows = std::move(rows);
    sh.cells = std::move(cells);
    rebuildFormulas();
    recomputeAfterEdit(std::move(before));
}

void Workbook::rebuildFormulas(int changedSheet, const formula::ReferenceShift* shift) {
    formula::Engine fresh;
    fresh.copyDefinitions(engine_);
    const WorkbookHost host(*this);
    for (std::size_t s = 0; s < sheets_.size(); ++s) {
        Sheet& sh = sheets_[s];
        for (std::size_t p = 0; p < sh.rows.size(); ++p) {
            int row = static_cast<int>(sh.rows[p].index);
            for (std::size_t k = sh.rowBegin(p); k < sh.rowEnd(p); ++k) {
                Cell& c = sh.cells[k];
                if (!c.isFormula()) continue;
                std::string text = engine_.text(c.id());
                int si = static_cast<int>(s);
                if (shift)
                    text = formula::shiftReferences(text, *shift, [&](std::string_view name) {
                        return (name.empty() ? si : host.findSheet(name)) == changedSheet;
                    });
                c.payload = c.type == Cell::Type::ArrayFormula
                                ? fresh.addArray(si, row, c.column, text)
                                : fresh.add(si, row, c.column, text);
            }
        }
    }
    engine_ = std::move(fresh);
}

std::unique_ptr<Workbook> Workbook::snapshot(bool addsFormula) const {
    if (engine_.size() == 0 && !addsFormula) return nullptr;
    return std::make_unique<Workbook>(*this);
}

void Workbook::recomputeAfterEdit(std::unique_ptr<Workbook> before) {
    try {
        recompute();
    } catch (const formula::WorkLimitError&) {
        if (before) *this = std::move(*before);
        throw;
    }
}

void Workbook::recompute() {
    if (engine_.size() == 0) return;
    WorkbookHost host(*this);
    engine_.evaluateAll(host);
}

}  // namespace vantrel::workbook

#include "serial/workbook/WorkbookReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "common/Error.h"
#include "serial/workbook/XString.h"
#include "serial/workbook/XmlReader.h"
#include "serial/workbook/ZipPackage.h"

namespace vantrel::workbook {
namespace {

// Cells a workbook may hold in all: 16 bytes each, so about 2 GiB of cells.
constexpr std::uint64_t kMaxCells = std::uint64_t{128} << 20;

using Token = XmlReader::Token;

[[noreturn]] void unsupported() { throw Error("Unsupported document format"); }

[[noreturn]] void damaged(const std::string& part, const std::string& what) {
    throw Error("The workbook is damaged: " + part + ": " + what);
}

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool isTrue(std::string_view v) { return v == "1" || v == "true"; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A number written with "." as the decimal separator; finite values only.
bool parseNumber(std::string_view text, double& out) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool parseInt(std::string_view text, long long& out) {
    text = trim(text);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The directory part of a part name, with its trailing "/".
std::string directoryOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the directory of its source part.
std::string resolve(const std::string& baseDir, std::string_view target) {
    std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                 : baseDir + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

struct Relationship {
    std::string type;  // the last segment of the type URI, e.g. "worksheet"
    std::string target;  // resolved part name
};

std::map<std::string, Relationship> readRelationships(const ZipPackage& zip, const std::string& part,
                                                      const std::string& sourceDir) {
    std::map<std::string, Relationship> rels;
    if (!zip.has(part)) return rels;
    auto src = zip.open(part);
    XmlReader xml(*src);
    for (Token t = xml.next(); t != Token::Eof; t = xml.next()) {
        if (t != Token::Start || xml.name() != "Relationship") continue;
        std::string_view id, type, target, mode;
        xml.attribute("TargetMode", mode);
        if (mode == "External") continue;
        if (!xml.attribute("Id", id)) continue;
        std::string idText(id);
        if (!xml.attribute("Type", type) || !xml.attribute("Target", target)) continue;
        std::string typeText(type);
        std::size_t slash = typeText.rfind('/');
        Relationship r;
        r.type = slash == std::string::npos ? typeText : typeText.substr(slash + 1);
        xml.attribute("Target", target);
        r.target = resolve(sourceDir, target);
        rels.emplace(std::move(idText), std::move(r));
    }
    return rels;
}

// Parses a cell reference such as "AB12". Returns false when it is malformed; column and
// row come back 0-based and may lie past the sheet's last column or row.
bool parseReference(std::string_view ref, long long& row, long long& column) {
    std::size_t i = 0;
    column = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
        column = column * 26 + (c - 'A' + 1);
        if (column > 1000000) column = 1000000;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        row = row * 10 + (ref[i] - '0');
        if (row > 100000000) row = 100000000;
    }
    if (row == 0) return false;
    --row;
    --column;
    return true;
}

std::string columnName(long long column) {
    std::string s;
    for (long long c = column + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

}  // namespace

// Reads the parts of one package into a workbook.
class WorkbookLoader {
public:
    WorkbookLoader(const ZipPackage& zip, Workbook& book) : zip_(zip), book_(book) {}

    void run();

private:
    struct SheetEntry {
        std::string name;
        bool hidden = false;
        std::string part;  // empty: a sheet without cells (chart sheet and the like)
    };

    void readWorkbookPart(const std::string& part);
    void readSharedStrings(const std::string& part);
    void readStyles(const std::string& part);
    void readSheet(int index, const std::string& part, Sheet& sheet);
    std::uint32_t addText(std::string_view raw, bool intern);
    void chooseActiveSheet();

    const ZipPackage& zip_;
    Workbook& book_;
    std::vector<SheetEntry> entries_;
    long long activeTab_ = -1;
    std::uint32_t sharedCount_ = 0;
    std::uint64_t cellTotal_ = 0;
    std::string scratch_;
};

std::uint32_t WorkbookLoader::addText(std::string_view raw, bool intern) {
    std::string_view text = XString::clean(raw, scratch_);
    return intern ? book_.strings_.intern(text) : book_.strings_.add(text);
}

void WorkbookLoader::run() {
    // The main part, as the package's relationships name it.
    std::string mainPart = "xl/workbook.xml";
    auto rootRels = readRelationships(zip_, "_rels/.rels", "");
    for (const auto& [id, rel] : rootRels)
        if (rel.type == "officeDocument") mainPart = rel.target;
    if (!zip_.has(mainPart)) unsupported();

    readWorkbookPart(mainPart);
    std::string dir = directoryOf(mainPart);
    std::string relsPart = dir + "_rels/" + mainPart.substr(dir.size()) + ".rels";
    auto rels = readRelationships(zip_, relsPart, dir);

    std::string sharedPart, stylesPart;
    for (const auto& [id, rel] : rels) {
        if (rel.type == "sharedStrings") sharedPart = rel.target;
        if (rel.type == "styles") stylesPart = rel.target;
    }
    if (!sharedPart.empty() && zip_.has(sharedPart)) readSharedStrings(sharedPart);
    if (!stylesPart.empty() && zip_.has(stylesPart)) readStyles(stylesPart);

    book_.sheets_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Sheet sheet;
        sheet.name = entries_[i].name;
        sheet.visible = !entries_[i].hidden;
        book_.sheets_.push_back(std::move(sheet));
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& id = entries_[i].part;
        auto it = rels.find(id);
        if (it == rels.end() || !zip_.has(it->second.target)) {
            damaged(mainPart, "the part of sheet \"" + entries_[i].name + "\" is missing");
        }
        if (it->second.type != "worksheet") continue;  // chart and dialog sheets hold no cells
        readSheet(static_cast<int>(i), it->second.target, book_.sheets_[i]);
    }
    book_.strings_.dropInternTable();
    chooseActiveSheet();
    book_.recompute();
}

void WorkbookLoader::readWorkbookPart(const std::string& part) {
    auto src = zip_.open(part);
    XmlReader xml(*src);
    bool root = true, firstView = true;
    for (Token t = xml.next(); t != Token::Eof; t = xml.next()) {
        if (t != Token::Start) continue;
        std::string_view n = xml.name(), v;
        if (root) {
            if (n != "workbook") unsupported();
            root = false;
        } else if (n == "workbookPr") {
            if (xml.attribute("date1904", v)) book_.date1904_ = isTrue(v);
        } else if (n == "workbookView" && firstView) {
            firstView = false;
            long long tab;
            if (xml.attribute("activeTab", v) && parseInt(v, tab)) activeTab_ = tab;
        } else if (n == "sheet" && xml.depth() == 3) {
            SheetEntry e;
            if (xml.attribute("name", v)) e.name = std::string(XString::clean(v, scratch_, false));
            if (xml.attribute("state", v)) e.hidden = v == "hidden";
            if (xml.attribute("id", v)) e.part = std::string(v);
            entries_.push_back(std::move(e));
            if (entries_.size() > 100000) damaged(part, "too many sheets");
        }
    }
    if (entries_.empty()) damaged(part, "the workbook has no sheets");
}

void WorkbookLoader::readSharedStrings(const std::string& part) {
    auto src = zip_.open(part);
    XmlReader xml(*src);
    std::string text;
    int phonetic = 0;  // depth inside rPh
    bool inItem = false, inT = false;
    for (Token t = xml.next(); t != Token::Eof; t = xml.next()) {
        if (t == Token::Start) {
            std::string_view n = xml.name();
            if (n == "si" && xml.depth() == 2) {
                inItem = true;
                text.clear();
            } else if (inItem && n == "rPh") {
                ++phonetic;
            } else if (inItem && n == "t" && phonetic == 0) {
                inT = true;
            }
        } else if (t == Token::Text) {
            if (inT) text += xml.text();
        } else if (t == Token::End) {
            std::string_view n = xml.name();
            if (n == "t") {
                inT = false;
            } else if (n == "rPh") {
                --phonetic;
            } else if (n == "si" && xml.depth() == 1) {
                inItem = false;
                addText(text, false);
                ++sharedCount_;
            }
        }
    }
}

void WorkbookLoader::readStyles(const std::string& part) {
    auto src = zip_.open(part);
    XmlReader xml(*src);
    std::unordered_map<long long, NumberClass> custom;
    std::vector<Workbook::Style> styles;
    bool inCellXfs = false, inXf = false;
    for (Token t = xml.next(); t != Token::Eof; t = xml.next()) {
        std::string_view n = xml.name(), v;
        if (t == Token::Start) {
            if (n == "numFmt") {
                long long id;
                if (xml.attribute("numFmtId", v) && parseInt(v, id) && xml.attribute("formatCode", v))
                    custom[id] = NumberFormat::classify(v);
            } else if (n == "cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && n == "xf") {
                inXf = true;
                Workbook::Style s;
                long long id = 0;
                if (xml.attribute("numFmtId", v) && parseInt(v, id)) {
                    auto it = custom.find(id);
                    s.numberClass = it != custom.end() ? it->second
                                                       : NumberFormat::builtin(static_cast<int>(std::clamp(id, -1LL, 1000LL)));
                }
                styles.push_back(s);
                if (styles.size() > 1000000) damaged(part, "too many cell styles");
            } else if (inXf && n == "protection") {
                if (xml.attribute("locked", v)) styles.back().locked = isTrue(v);
            }
        } else if (t == Token::End) {
            if (n == "cellXfs") inCellXfs = false;
            if (n == "xf") inXf = false;
        }
    }
    if (styles.empty()) styles.push_back({});
    book_.styles_ = std::move(styles);
}

void WorkbookLoader::readSheet(int index, const std::string& part, Sheet& sheet) {
    auto src = zip_.open(part);
    XmlReader xml(*src);
    formula::Engine& engine = book_.engine_;
    std::unordered_map<long long, std::uint32_t> sharedFormulas;
    struct ColumnElement {
        long long min, max;
        double width;
        bool hasWidth, hidden;
    };
    std::vector<ColumnElement> cols;

    enum class Capture { None, Value, Formula, Inline };
    Capture capture = Capture::None;
    bool firstView = true, inSheetData = false, inRow = false, inCell = false;
    long long prevRow = -1, prevColumn = -1;
    bool rowUnsorted = false;
    int inlinePhonetic = 0;
    bool inInlineT = false;

    // The current cell.
    long long column = 0;
    // The cell's t attribute: 0 none, n b e s d, 'S' str, 'i' inlineStr, '?' another value.
    char type = 0;
    std::string unknownType;
    std::uint32_t style = 0;
    bool hasValue = false, hasFormula = false, hasInline = false;
    std::string value, formulaText, inlineText;
    std::string formulaType;
    long long sharedIndex = -1;
    std::string cellRef;

    auto where = [&]() { return "cell " + columnName(column) + std::to_string(prevRow + 1); };

    auto finishRow = [&]() {
        if (!rowUnsorted) return;
        // Cells out of column order: sort them, a later duplicate replacing an earlier one.
        Row& r = sheet.rows.back();
        std::vector<Cell> cells;
        for (std::size_t k = r.firstCell; k < sheet.cells.size(); ++k) cells.push_back(sheet.cells[k]);
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
        std::vector<Cell> unique;
        for (const Cell& c : cells) {
            if (!unique.empty() && unique.back().column == c.column)
                unique.back() = c;
            else
                unique.push_back(c);
        }
        sheet.cells.truncate(r.firstCell);
        for (const Cell& c : unique) sheet.cells.push_back(c);
        rowUnsorted = false;
    };

    auto finishCell = [&]() {
        Cell c;
        c.column = static_cast<std::uint16_t>(column);
        c.style = style;
        if (hasFormula && formulaType != "dataTable") {
            if (formulaType == "shared") {
                auto it = sharedFormulas.find(sharedIndex);
                if (!formulaText.empty() || it == sharedFormulas.end()) {
                    std::uint32_t id = engine.add(index, static_cast<int>(prevRow), static_cast<int>(column), formulaText);
                    if (sharedIndex >= 0) sharedFormulas[sharedIndex] = id;
                    c.payload = id;
                } else {
                    c.payload = engine.addShared(index, static_cast<int>(prevRow), static_cast<int>(column), it->second);
                }
                c.type = Cell::Type::Formula;
            } else if (formulaType == "array") {
                c.payload = engine.addArray(index, static_cast<int>(prevRow), static_cast<int>(column), formulaText);
                c.type = Cell::Type::ArrayFormula;
            } else {
                c.payload = engine.add(index, static_cast<int>(prevRow), static_cast<int>(column), formulaText);
                c.type = Cell::Type::Formula;
            }
        } else if (type == 'i') {
            if (hasInline) {
                c.type = Cell::Type::Text;
                c.payload = addText(inlineText, true);
            } else if (hasValue) {
                c.type = Cell::Type::Text;
                c.payload = addText(value, true);
            }
        } else if (!hasValue || value.empty() || type == 'd') {
            // No value: the cell stays blank.
        } else if (type == 0) {
            double d;
            if (parseNumber(value, d)) {
                c.type = Cell::Type::Number;
                c.setNumber(d);
            } else {
                c.type = Cell::Type::Text;
                c.payload = addText(value, true);
            }
        } else if (type == 'n') {
            double d;
            if (!parseNumber(value, d))
                damaged(part, where() + ": \"" + value.substr(0, 40) + "\" is not a number");
            c.type = Cell::Type::Number;
            c.setNumber(d);
        } else if (type == 's') {
            long long i;
            if (!parseInt(value, i) || i < 0 || i >= sharedCount_)
                damaged(part, where() + ": shared string \"" + value.substr(0, 40) + "\" does not exist");
            c.type = Cell::Type::Text;
            c.payload = static_cast<std::uint64_t>(i);
        } else if (type == 'b') {
            double d;
            c.type = Cell::Type::Boolean;
            c.payload = (parseNumber(value, d) && d != 0) || lowerAscii(trim(value)) == "true";
        } else if (type == 'e') {
            ErrorValue e;
            if (parseErrorLiteral(trim(value), e)) {
                c.type = Cell::Type::Error;
                c.payload = static_cast<std::uint64_t>(e);
            } else {
                c.type = Cell::Type::Text;
                c.payload = addText(value, true);
            }
        } else if (type == 'S') {
            c.type = Cell::Type::Text;
            c.payload = addText(value, true);
        } else {
            damaged(part, where() + ": unknown cell type \"" + unknownType.substr(0, 20) + "\"");
        }
        if (++cellTotal_ > kMaxCells) damaged(part, "the workbook has too many cells");
        sheet.cells.push_back(c);
        sheet.columnCount = std::max(sheet.columnCount, static_cast<int>(column) + 1);
    };

    for (Token t = xml.next(); t != Token::Eof; t = xml.next()) {
        if (t == Token::Text) {
            switch (capture) {
            case Capture::Value: value += xml.text(); break;
            case Capture::Formula: formulaText += xml.text(); break;
            case Capture::Inline:
                if (inInlineT && inlinePhonetic == 0) inlineText += xml.text();
                break;
            case Capture::None: break;
            }
            continue;
        }
        std::string_view n = xml.name();
        if (t == Token::Start) {
            std::string_view v;
            if (inCell) {
                if (n == "v") {
                    capture = Capture::Value;
                    hasValue = true;
                    value.clear();
                } else if (n == "f") {
                    capture = Capture::Formula;
                    hasFormula = true;
                    formulaText.clear();
                    formulaType.clear();
                    sharedIndex = -1;
                    if (xml.attribute("t", v)) formulaType = v;
                    long long si;
                    if (xml.attribute("si", v) && parseInt(v, si)) sharedIndex = si;
                } else if (n == "is") {
                    capture = Capture::Inline;
                    hasInline = true;
                    inlineText.clear();
                } else if (capture == Capture::Inline && n == "rPh") {
                    ++inlinePhonetic;
                } else if (capture == Capture::Inline && n == "t") {
                    inInlineT = true;
                }
                continue;
            }
            if (inRow && n == "c") {
                inCell = true;
                hasValue = hasFormula = hasInline = false;
                type = 0;
                style = 0;
                long long row = prevRow, col = prevColumn + 1;
                for (const auto& a : xml.attributes()) {
                    if (a.name == "r") {
                        if (!parseReference(a.raw, row, col))
                            damaged(part, "malformed cell reference \"" + std::string(a.raw.substr(0, 20)) + "\"");
                    } else if (a.name == "t") {
                        std::string_view t = a.raw;
                        if (t == "s") type = 's';
                        else if (t == "n") type = 'n';
                        else if (t == "str") type = 'S';
                        else if (t == "inlineStr") type = 'i';
                        else if (t == "b") type = 'b';
                        else if (t == "e") type = 'e';
                        else if (t == "d") type = 'd';
                        else {
                            type = '?';
                            unknownType.assign(t);
                        }
                    } else if (a.name == "s") {
                        long long s;
                        if (parseInt(a.raw, s) && s >= 0 && s <= 0xffffffffLL) style = static_cast<std::uint32_t>(s);
                    }
                }
                if (col >= kMaxColumns)
                    damaged(part, "cell reference past column XFD in row " + std::to_string(prevRow + 1));
                if (row >= kMaxRows) damaged(part, "cell reference past row 1048576");
                if (col <= prevColumn) rowUnsorted = true;
                column = col;
                prevColumn = col;
                continue;
            }
            if (inSheetData && n == "row") {
                inRow = true;
                long long r = prevRow + 1;
                Row row;
                for (const auto& a : xml.attributes()) {
                    if (a.name == "r") {
                        if (!parseInt(a.raw, r) || r < 1)
                            damaged(part, "malformed row number \"" + std::string(a.raw.substr(0, 20)) + "\"");
                        --r;
                    } else if (a.name == "ht") {
                        double h;
                        if (parseNumber(a.raw, h) && h >= 0 && h < 1e6) {
                            row.height = static_cast<float>(h);
                            row.hasHeight = true;
                        }
                    } else if (a.name == "hidden") {
                        row.hidden = isTrue(a.raw);
                    }
                }
                if (r >= kMaxRows) damaged(part, "row " + std::to_string(r + 1) + " is past row 1048576");
                if (r <= prevRow)
                    damaged(part, "row " + std::to_string(r + 1) + " comes after row " + std::to_string(prevRow + 1));
                row.index = static_cast<std::uint32_t>(r);
                row.firstCell = static_cast<std::uint32_t>(sheet.cells.size());
                sheet.rows.push_back(row);
                prevRow = r;
                prevColumn = -1;
                continue;
            }
            if (n == "sheetData") {
                inSheetData = true;
            } else if (n == "sheetView" && firstView) {
                firstView = false;
                if (xml.attribute("tabSelected", v)) sheet.tabSelected = isTrue(v);
                if (xml.attribute("showFormulas", v)) sheet.showFormulas = isTrue(v);
            } else if (n == "sheetFormatPr") {
                double d;
                if (xml.attribute("baseColWidth", v) && parseNumber(v, d) && d >= 0 && d < 256)
                    sheet.defaultColumnWidth = d + 0.43;
                if (xml.attribute("defaultColWidth", v) && parseNumber(v, d) && d >= 0 && d < 256)
                    sheet.defaultColumnWidth = d;
                if (xml.attribute("defaultRowHeight", v) && parseNumber(v, d) && d >= 0 && d < 1e6)
                    sheet.defaultRowHeight = d;
            } else if (n == "col") {
                ColumnElement c{0, 0, 0, false, false};
                if (!xml.attribute("min", v) || !parseInt(v, c.min) || !xml.attribute("max", v) ||
                    !parseInt(v, c.max) || c.min < 1 || c.max < c.min || c.max > kMaxColumns)
                    damaged(part, "a col element with a malformed range");
                if (xml.attribute("width", v) && parseNumber(v, c.width) && c.width >= 0 && c.width < 1e6)
                    c.hasWidth = true;
                if (xml.attribute("hidden", v)) c.hidden = isTrue(v);
                cols.push_back(c);
                if (cols.size() > kMaxColumns) damaged(part, "too many col elements");
            } else if (n == "sheetProtection") {
                if (xml.attribute("sheet", v)) sheet.isProtected = isTrue(v);
            }
            continue;
        }
        // End.
        if (inCell) {
            if (n == "c" && capture == Capture::None) {
                finishCell();
                inCell = false;
            } else if (n == "v" || n == "f" || n == "is") {
                capture = Capture::None;
            } else if (n == "rPh") {
                --inlinePhonetic;
            } else if (n == "t") {
                inInlineT = false;
            }
            continue;
        }
        if (inRow && n == "row") {
            finishRow();
            inRow = false;
        } else if (inSheetData && n == "sheetData") {
            inSheetData = false;
        }
    }

    // Columns: cells and col elements, except that a col element reaching the last column
    // from column A or from right after the last existing column only sets the default width.
    std::sort(cols.begin(), cols.end(), [](const ColumnElement& a, const ColumnElement& b) { return a.min < b.min; });
    int last = sheet.columnCount - 1;
    for (const ColumnElement& c : cols)
        if (c.max < kMaxColumns) last = std::max(last, static_cast<int>(c.max) - 1);
    for (const ColumnElement& c : cols) {
        if (c.max == kMaxColumns && (c.min == 1 || c.min - 1 == last + 1)) {
            if (c.hasWidth) sheet.defaultColumnWidth = c.width;
            continue;
        }
        ColumnRange r{static_cast<int>(c.min) - 1, static_cast<int>(c.max) - 1, c.width, c.hasWidth, c.hidden};
        if (!sheet.columns.empty() && sheet.columns.back().last >= r.first) {
            r.first = sheet.columns.back().last + 1;  // overlapping ranges: the earlier wins
            if (r.first > r.last) continue;
        }
        sheet.columns.push_back(r);
        sheet.columnCount = std::max(sheet.columnCount, r.last + 1);
    }
}

void WorkbookLoader::chooseActiveSheet() {
    int count = static_cast<int>(book_.sheets_.size());
    int active = 0;
    if (activeTab_ >= 0) {
        int found = -1;
        for (int i = 0; i < count; ++i)
            if (book_.sheets_[static_cast<std::size_t>(i)].visible && i <= activeTab_) found = i;
        if (found < 0)
            for (int i = 0; i < count && found < 0; ++i)
                if (book_.sheets_[static_cast<std::size_t>(i)].visible) found = i;
        active = found < 0 ? 0 : found;
    } else {
        for (int i = 0; i < count; ++i)
            if (book_.sheets_[static_cast<std::size_t>(i)].tabSelected) active = i;
    }
    book_.active_ = active;
}

Workbook WorkbookReader::readFile(const std::string& path) {
    // Read-only and shared: other programs may keep reading and writing the file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error("Cannot open file \"" + path + "\": " + std::strerror(errno));
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw Error("Cannot read file \"" + path + "\": " + std::strerror(e));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return read(bytes);
}

Workbook WorkbookReader::read(std::string_view bytes) {
    ZipPackage zip(bytes);
    Workbook book;
    WorkbookLoader reader(zip, book);
    reader.run();
    return book;
}

}  // namespace vantrel::workbook

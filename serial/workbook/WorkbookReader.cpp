#include "serial/workbook/WorkbookReader.h"

#include <cstring>
#include <unordered_set>

#include "common/Error.h"
#include "common/platform/Files.h"
#include "serial/workbook/LoadState.h"
#include "serial/workbook/PartValues.h"
#include "serial/workbook/Relationships.h"
#include "serial/workbook/SharedStringsReader.h"
#include "serial/workbook/SheetReader.h"
#include "serial/workbook/StylesReader.h"
#include "serial/workbook/ThemeReader.h"
#include "serial/workbook/XString.h"
#include "serial/workbook/XmlReader.h"
#include "serial/workbook/ZipPackage.h"
#include "serial/workbook/formula/Parser.h"

namespace vantrel::workbook {

using Token = XmlReader::Token;

// Reads the parts of one package into a workbook: the package's and the workbook part's
// relationships, the workbook part (sheets, date system, active tab) and the shared strings
// here, the styles and the worksheets through their own readers.
class WorkbookLoader {
  public:
    WorkbookLoader(const ZipPackage& zip, Workbook& book, std::uint64_t fileSize,
                   const LoadLimits& limits)
        : zip_(zip), book_(book), state_(book.strings_, book.engine_, fileSize, limits) {}

    void run();

  private:
    struct SheetEntry {
        std::string name;
        bool hidden = false;
        std::string part;  // empty: a sheet without cells (chart sheet and the like)
    };

    void readWorkbookPart(const std::string& part);
    void readDefinedName(XmlReader& xml, const std::string& part);
    static constexpr int kMaxDefinedNames = 100000;
    int definedNames_ = 0;
    void readSharedStrings(const std::string& part);
    void readSheet(int index, const std::string& part, Sheet& sheet);
    void chooseActiveSheet();

    const ZipPackage& zip_;
    Workbook& book_;
    std::vector<SheetEntry> entries_;
    long long activeTab_ = -1;
    LoadState state_;
    std::string scratch_;
};

void WorkbookLoader::run() {
    // The main part, as the package's relationships name it.
    std::string mainPart = "xl/workbook.xml";
    auto rootRels = Relationships::read(
        zip_, "_rels/.rels", "", state_,
        [](std::string_view, std::string_view type) { return type == "officeDocument"; });
    for (const auto& [id, rel] : rootRels)
        if (rel.type == "officeDocument") mainPart = rel.target;
    if (!zip_.has(mainPart)) unsupported();

    readWorkbookPart(mainPart);
    // Of the workbook part's relationships only those of its sheets, shared strings, styles
    // and theme are kept.
    std::unordered_set<std::string_view> sheetIds;
    for (const SheetEntry& e : entries_) sheetIds.insert(e.part);
    auto rels = Relationships::read(zip_, Relationships::partFor(mainPart),
                                    Relationships::directoryOf(mainPart), state_,
                                    [&sheetIds](std::string_view id, std::string_view type) {
                                        return type == "sharedStrings" || type == "styles" ||
                                               type == "theme" || sheetIds.count(id) != 0;
                                    });

    std::string sharedPart, stylesPart, themePart;
    for (const auto& [id, rel] : rels) {
        if (rel.type == "sharedStrings") sharedPart = rel.target;
        if (rel.type == "styles") stylesPart = rel.target;
        if (rel.type == "theme") themePart = rel.target;
    }
    if (!sharedPart.empty() && zip_.has(sharedPart)) readSharedStrings(sharedPart);
    // The theme's colours, which the fills of the styles may name.
    std::vector<Argb> theme;
    if (!themePart.empty() && zip_.has(themePart))
        theme = ThemeReader::read(zip_, themePart, state_);
    if (!stylesPart.empty() && zip_.has(stylesPart))
        book_.styles_ =
            StylesReader::read(zip_, stylesPart, state_, theme, &book_.defaultFontSize_);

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
    state_.part = &part;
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
        } else if (n == "definedName" && xml.depth() == 3) {
            readDefinedName(xml, part);
        } else if (n == "sheet" && xml.depth() == 3) {
            SheetEntry e;
            if (xml.attribute("name", v)) e.name = std::string(XString::clean(v, scratch_, false));
            if (xml.attribute("state", v)) e.hidden = v == "hidden";
            if (xml.attribute("id", v)) e.part = std::string(v);
            state_.charge(sizeof(SheetEntry) + sizeof(Sheet) + 2 * e.name.size() + e.part.size());
            entries_.push_back(std::move(e));
            if (entries_.size() > 100000) damaged(part, "too many sheets");
        }
    }
    if (entries_.empty()) damaged(part, "the workbook has no sheets");
}

// <definedName name="Prices" localSheetId="1">Sheet2!$A$1:$B$9</definedName>: a name for the
// whole workbook, or for one sheet (by its position among the sheets).
void WorkbookLoader::readDefinedName(XmlReader& xml, const std::string& part) {
    std::string_view v;
    std::string name;
    long long sheet = -1;
    if (xml.attribute("name", v)) name = std::string(v);
    if (xml.attribute("localSheetId", v) && !parseInt(v, sheet)) sheet = -1;
    std::string text;
    int depth = xml.depth();
    for (Token t = xml.next(); t != Token::Eof; t = xml.next()) {
        if (t == Token::Text) text += xml.text();
        if (t == Token::End && xml.depth() < depth) break;
        if (text.size() > formula::Parser::kMaxLength) damaged(part, "a defined name is too long");
    }
    if (name.empty() || sheet > 100000) return;
    state_.charge(LoadState::kFormulaBytes + name.size() + text.size());
    if (++definedNames_ > kMaxDefinedNames) damaged(part, "too many defined names");
    book_.engine_.defineName(name, static_cast<int>(sheet), text);
}

void WorkbookLoader::readSharedStrings(const std::string& part) {
    auto src = zip_.open(part);
    XmlReader xml(*src);
    SharedStringsReader(state_, part, xml).run();
}

void WorkbookLoader::readSheet(int index, const std::string& part, Sheet& sheet) {
    auto src = zip_.open(part);
    XmlReader xml(*src);
    SheetReader(state_, index, part, sheet, xml).run();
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

Workbook WorkbookReader::readFile(const std::string& path, const RegionalSettings& settings) {
    // Read-only and shared: other programs may keep reading and writing the file.
    return read(platform::readWholeFile(path), LoadLimits(), settings);
}

Workbook WorkbookReader::read(std::string_view bytes, const LoadLimits& limits,
                              const RegionalSettings& settings) {
    ZipPackage zip(bytes);
    Workbook book;
    book.engine_.setRegionalSettings(settings);
    WorkbookLoader reader(zip, book, bytes.size(), limits);
    reader.run();
    return book;
}

}  // namespace vantrel::workbook

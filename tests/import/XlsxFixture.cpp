#include "tests/import/XlsxFixture.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/NumberText.h"

namespace vantrel::test {

namespace {

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

std::string styleAttribute(int style) {
    return style ? " s=\"" + std::to_string(style) + "\"" : "";
}

const char* const kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

std::string textCell(const std::string& ref, const std::string& text, int style) {
    return "<c r=\"" + ref + "\"" + styleAttribute(style) +
           " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlEscape(text) + "</t></is></c>";
}

std::string numberCell(const std::string& ref, double value, int style) {
    return "<c r=\"" + ref + "\"" + styleAttribute(style) + "><v>" + numtext::general(value, 17) +
           "</v></c>";
}

std::string formulaCell(const std::string& ref, const std::string& formula) {
    return "<c r=\"" + ref + "\"><f>" + xmlEscape(formula) + "</f></c>";
}

std::string row(int number, std::initializer_list<std::string> cells) {
    std::string out = "<row r=\"" + std::to_string(number) + "\">";
    for (const std::string& c : cells) out += c;
    return out + "</row>";
}

void writeXlsx(const std::string& path, const std::vector<XlsxSheet>& sheets,
               const std::string& bookViewAttributes) {
    std::vector<std::pair<std::string, std::string>> parts;
    std::string types =
        std::string(kHeader) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string workbook = std::string(kHeader) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                           kRel + "\"><bookViews><workbookView " + bookViewAttributes +
                           "/></bookViews><sheets>";
    std::string rels =
        std::string(kHeader) +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const XlsxSheet& s = sheets[i];
        const std::string n = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        workbook += "<sheet name=\"" + xmlEscape(s.name) + "\" sheetId=\"" + n + "\"" +
                    (s.state.empty() ? "" : " state=\"" + s.state + "\"") + " r:id=\"rId" + n +
                    "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
        std::string sheet = std::string(kHeader) + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" +
                            kRel + "\"><sheetViews><sheetView workbookViewId=\"0\"" +
                            (s.tabSelected ? " tabSelected=\"1\"" : "") + "/></sheetViews>" +
                            s.beforeData + "<sheetData>";
        for (const std::string& r : s.rows) sheet += r;
        sheet += "</sheetData></worksheet>";
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheet);
    }
    types += "</Types>";
    workbook += "</sheets></workbook>";
    rels += "</Relationships>";
    const std::string styles =
        std::string(kHeader) + "<styleSheet xmlns=\"" + kMain +
        "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor "
        "rgb=\"FFFFFF00\"/></patternFill></fill></fills>"
        "<borders count=\"1\"><border/></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"5\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
        "xfId=\"0\"/>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyProtection=\"1\"><protection locked=\"0\"/></xf>"
        "<xf numFmtId=\"22\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"1\" borderId=\"0\" xfId=\"0\" applyFill=\"1\"/>"
        "</cellXfs></styleSheet>";
    parts.emplace_back("[Content_Types].xml", types);
    parts.emplace_back(
        "_rels/.rels",
        std::string(kHeader) +
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>");
    parts.emplace_back("xl/workbook.xml", workbook);
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels);
    parts.emplace_back("xl/styles.xml", styles);

    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, text] : parts) {
        zip_source_t* src = zip_source_buffer(zip, text.data(), text.size(), 0);
        if (!src || zip_file_add(zip, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            zip_discard(zip);
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write " + path);
    }
}

std::string tempPath(const std::string& fileName) {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("vantrel-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return (dir / fileName).string();
}

std::string corvaneHeader() {
    static const char* const names[] = {
        "Nr document", "Tip document", "Cod partener",  "Serial number", "Denumire articol",
        "Cantitate",   "Pret unitar",  "Valoare",       "TVA",           "Moneda",
        "Gestiune",    "UM",           "Data document", "Lot",           "Observatii",
        "Cod articol"};
    std::string out = "<row r=\"1\">";
    for (int c = 0; c < 16; ++c)
        out += textCell(std::string(1, static_cast<char>('A' + c)) + "1", names[c]);
    return out + "</row>";
}

std::string corvaneRow(int number, const std::string& nrDoc, const std::string& serial,
                       double dateSerial, const std::string& codArt) {
    const std::string n = std::to_string(number);
    return row(number, {textCell("A" + n, nrDoc), textCell("D" + n, serial),
                        numberCell("M" + n, dateSerial, 1), textCell("P" + n, codArt)});
}

}  // namespace vantrel::test

#pragma once

// The parts of a small two-sheet workbook, and a package made of them with some replaced.

#include <array>
#include <string>
#include <string_view>

#include "fuzz/StoredZip.h"

namespace vantrel::fuzzing {

// The parts a fuzzer may replace, in the order its input gives them.
enum Part { Sheet1, SharedStrings, Styles, WorkbookXml, Sheet2, kPartCount };

inline constexpr std::array<std::string_view, kPartCount> kPartNames = {
    "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
    "xl/worksheets/sheet2.xml"};

inline constexpr std::string_view kMainNs =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

inline std::string defaultPart(Part part) {
    const std::string ns(kMainNs);
    switch (part) {
        case Sheet1:
            return "<worksheet xmlns=\"" + ns +
                   "\"><sheetViews><sheetView tabSelected=\"1\"/></sheetViews><sheetData>"
                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"D1\" "
                   "t=\"s\"><v>1</v></c></row>"
                   "<row r=\"2\"><c r=\"A2\"><v>4711</v></c><c r=\"D2\" "
                   "t=\"inlineStr\"><is><t>SN-1</t>"
                   "</is></c><c r=\"M2\" s=\"1\"><v>45366.5</v></c><c r=\"P2\" "
                   "t=\"str\"><v>ART/1</v></c>"
                   "</row><row r=\"3\"><c r=\"A3\"><f>A2+1</f><v>0</v></c><c r=\"D3\"><f "
                   "t=\"shared\" "
                   "ref=\"D3:D4\" si=\"0\">Sheet2!A1&amp;\"-\"&amp;ROW()</f></c><c r=\"M3\" "
                   "s=\"2\">"
                   "<v>0.75</v></c><c r=\"P3\" t=\"b\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\" "
                   "t=\"e\"><v>#N/A</v></c><c r=\"D4\"><f t=\"shared\" si=\"0\"/></c><c "
                   "r=\"M4\"><f "
                   "t=\"array\" ref=\"M4\">SUM(A2:A3*2)</f></c></row></sheetData></worksheet>";
        case SharedStrings:
            return "<sst xmlns=\"" + ns +
                   "\"><si><t>Nr document</t></si><si><r><t>Serial</t></r><r><t "
                   "xml:space=\"preserve\">"
                   " number</t></r><rPh><t>x</t></rPh></si></sst>";
        case Styles:
            return "<styleSheet xmlns=\"" + ns +
                   "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ "
                   "hh:mm\"/></numFmts>"
                   "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"21\">"
                   "<protection locked=\"0\"/></xf></cellXfs></styleSheet>";
        case WorkbookXml:
            return "<workbook xmlns=\"" + ns +
                   "\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships\">"
                   "<workbookPr date1904=\"0\"/><bookViews><workbookView "
                   "activeTab=\"0\"/></bookViews>"
                   "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
                   "name=\"Sheet2\" "
                   "sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
        case Sheet2:
            return "<worksheet xmlns=\"" + ns +
                   "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>X</v></c><c r=\"B1\"><f>"
                   "VLOOKUP(4711,Sheet1!A2:D4,4,FALSE)</f></c></row></sheetData></worksheet>";
        case kPartCount:
            break;
    }
    return {};
}

// The package with the given parts; a part given as nullptr keeps its default, an empty one
// is left out.
inline std::string package(const std::array<const std::string*, kPartCount>& parts) {
    const std::string rns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    StoredZip zip;
    zip.add("[Content_Types].xml",
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    zip.add("_rels/.rels", "<Relationships xmlns=\"" + pkg +
                               "\"><Relationship Id=\"rId1\" Type=\"" + rns +
                               "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    zip.add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rns +
                "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                rns +
                "/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" "
                "Type=\"" +
                rns +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship "
                "Id=\"rId4\" Type=\"" +
                rns + "/styles\" Target=\"styles.xml\"/></Relationships>");
    for (int p = 0; p < kPartCount; ++p) {
        if (!parts[p]) {
            zip.add(kPartNames[p], defaultPart(static_cast<Part>(p)));
        } else if (!parts[p]->empty()) {
            zip.add(kPartNames[p], *parts[p]);
        }
    }
    return zip.finish();
}

}  // namespace vantrel::fuzzing

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/workbook/CellDisplay.h"
#include "serial/workbook/Workbook.h"
#include "tests/support/Regional.h"
#include "tests/support/Xlsx.h"

using vantrel::RegionalSettings;
using vantrel::workbook::CellDisplay;
using vantrel::workbook::DisplayedText;
using vantrel::workbook::Workbook;
namespace test = vantrel::test;

namespace {

// A cell's value, its number format (a code, or a built-in format's id when code is null),
// the regional settings (C: "." and ","; ro: "," and ".") and what the view shows.
struct Case {
    const char* code;
    int builtin;
    double value;
    const char* text;  // a text cell instead of a number when set
    bool ro;
    const char* shown;
    DisplayedText::Fit fit;
    std::uint32_t color = 0;
};

using Fit = DisplayedText::Fit;
constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// One row per case in column A, each with a style of its own.
Workbook bookOf(const std::vector<Case>& cases) {
    std::string numFmts, xfs = "<xf numFmtId=\"0\"/>", rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int id = c.code ? 164 + static_cast<int>(i) : c.builtin;
        if (c.code)
            numFmts += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" +
                       test::xmlEscape(c.code) + "\"/>";
        xfs += "<xf numFmtId=\"" + std::to_string(id) + "\"/>";
        const std::string ref = "A" + std::to_string(i + 1);
        const int style = static_cast<int>(i) + 1;
        rows += test::row(
            static_cast<int>(i) + 1,
            {c.text ? test::textCell(ref, c.text, style) : test::numberCell(ref, c.value, style)});
    }
    const std::string bytes =
        test::XlsxBuilder()
            .sheet("Sheet1", "<sheetData>" + rows + "</sheetData>")
            .styles("<numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>")
            .bytes();
    return Workbook::loadFromMemory(bytes);
}

}  // namespace

TEST(CellDisplay, NumbersAsTheirFormatWritesThem) {
    const std::vector<Case> cases = {
        // Thousands, decimals and the regional separators.
        {"#,##0.00", 0, 4996.9, nullptr, true, "4.996,90", Fit::Formatted},
        {"#,##0.00", 0, 33829, nullptr, true, "33.829,00", Fit::Formatted},
        {"#,##0.00", 0, 1234567.891, nullptr, false, "1,234,567.89", Fit::Formatted},
        {"#,##0.00", 0, -1234.5, nullptr, false, "-1,234.50", Fit::Formatted},
        {"0.000", 0, 2.0005, nullptr, true, "2,001", Fit::Formatted},
        {"000", 0, 7, nullptr, false, "007", Fit::Formatted},
        {"#.##", 0, 0.5, nullptr, false, ".5", Fit::Formatted},
        {"0.0?", 0, 1.5, nullptr, false, "1.5 ", Fit::Formatted},
        // Scaling by thousands, percent, scientific.
        {"#,##0,", 0, 1234567, nullptr, false, "1,235", Fit::Formatted},
        {"0.0,,\"M\"", 0, 1234567, nullptr, false, "1.2M", Fit::Formatted},
        {"0%", 0, 0.256, nullptr, false, "26%", Fit::Formatted},
        {"0.00%", 0, 0.0123, nullptr, true, "1,23%", Fit::Formatted},
        {"0.00E+00", 0, 12345, nullptr, true, "1,23E+04", Fit::Formatted},
        {"0.00E+00", 0, 0.00012, nullptr, false, "1.20E-04", Fit::Formatted},
        {"##0.0E+0", 0, 12345, nullptr, false, "12.3E+3", Fit::Formatted},
        // Fractions.
        {"# ?/?", 0, 1.5, nullptr, false, "1 1/2", Fit::Formatted},
        {"# ?/?", 0, 5, nullptr, false, "5    ", Fit::Formatted},
        {"# ?"
         "?/?"
         "?",
         0, 3.14159, nullptr, false, "3 14/99", Fit::Formatted},
        {"?/?", 0, 1.5, nullptr, false, "3/2", Fit::Formatted},
        {"# ?/8", 0, 2.375, nullptr, false, "2 3/8", Fit::Formatted},
        // Literals and escapes, the text section.
        {"\"Total: \"0", 0, 5, nullptr, false, "Total: 5", Fit::Formatted},
        {"0\" kg\"", 0, 12, nullptr, true, "12 kg", Fit::Formatted},
        {"\\$0.00", 0, 3, nullptr, false, "$3.00", Fit::Formatted},
        {"0_);\\(0\\)", 0, -4, nullptr, false, "(4)", Fit::Formatted},
        {"0;0;0;\"<\"@\">\"", 0, 0, "abc", false, "<abc>", Fit::Text},
        {"@", 0, 0, "abc", false, "abc", Fit::Text},
        // Colours and conditions.
        {"0;[Red]-0", 0, -5, nullptr, false, "-5", Fit::Formatted, kRed},
        {"[Blue]0.0", 0, 5, nullptr, true, "5,0", Fit::Formatted, kBlue},
        {"[>=100]\"big\";[<0]\"neg\";\"small\"", 0, 150, nullptr, false, "big", Fit::Formatted},
        {"[>=100]\"big\";[<0]\"neg\";\"small\"", 0, -3, nullptr, false, "neg", Fit::Formatted},
        {"[>=100]\"big\";[<0]\"neg\";\"small\"", 0, 5, nullptr, false, "small", Fit::Formatted},
        {"[Red][<=99]0;[Blue]\"many\"", 0, 150, nullptr, false, "many", Fit::Formatted, kBlue},
        {"[>100]0", 0, 5, nullptr, false, "", Fit::Invalid},
        // Currency and locale tags.
        {"[$\xE2\x82\xAC-407] #,##0.00", 0, 1234.5, nullptr, true, "\xE2\x82\xAC 1.234,50",
         Fit::Formatted},
        {"#,##0.00 [$RON]", 0, 1234.5, nullptr, true, "1.234,50 RON", Fit::Formatted},
        {"[$-409]d-mmm-yy", 0, 45306, nullptr, false, "15-Jan-24", Fit::Formatted},
        // The file's own dates and times, elapsed times.
        {"mm/dd/yyyy", 0, 45306, nullptr, true, "01/15/2024", Fit::Formatted},
        {"dddd, mmmm d, yyyy", 0, 45306, nullptr, false, "Monday, January 15, 2024",
         Fit::Formatted},
        {"yyyy-mm-dd hh:mm:ss", 0, 45306.5, nullptr, false, "2024-01-15 12:00:00", Fit::Formatted},
        {"[h]:mm", 0, 1.5, nullptr, false, "36:00", Fit::Formatted},
        {"[mm]:ss", 0, 0.0625, nullptr, false, "90:00", Fit::Formatted},
        {"dd.mm.yyyy", 0, -1, nullptr, false, "", Fit::Invalid},
        // Built-in formats.
        {nullptr, 0, 4996.9, nullptr, true, "4996,9", Fit::General},
        {nullptr, 0, 1442162136754760.0, nullptr, true, "1,44216213675476E+15", Fit::General},
        {nullptr, 1, 2.5, nullptr, false, "3", Fit::Formatted},
        {nullptr, 2, 4996.9, nullptr, true, "4996,90", Fit::Formatted},
        {nullptr, 3, 1234.5, nullptr, false, "1,235", Fit::Formatted},
        {nullptr, 4, 1234.5, nullptr, true, "1.234,50", Fit::Formatted},
        {nullptr, 6, -12, nullptr, false, "($12)", Fit::Formatted, kRed},
        {nullptr, 10, 0.123, nullptr, false, "12.30%", Fit::Formatted},
        {nullptr, 11, 12345, nullptr, false, "1.23E+04", Fit::Formatted},
        {nullptr, 12, 0.75, nullptr, false, " 3/4", Fit::Formatted},
        {nullptr, 14, 45306, nullptr, true, "15.01.2024", Fit::Formatted},
        {nullptr, 15, 45306, nullptr, false, "15-Jan-24", Fit::Formatted},
        {nullptr, 18, 0.75, nullptr, false, "6:00 PM", Fit::Formatted},
        {nullptr, 20, 0.5, nullptr, false, "12:00", Fit::Formatted},
        {nullptr, 22, 45306.5, nullptr, true, "15.01.2024 12:00:00", Fit::Formatted},
        {nullptr, 37, -1234, nullptr, false, "(1,234)", Fit::Formatted},
        {nullptr, 43, 1234.5, nullptr, false, " 1,234.50 ", Fit::Formatted},
        {nullptr, 46, 1.25, nullptr, false, "30:00:00", Fit::Formatted},
        {nullptr, 48, 12345, nullptr, false, "12.3E+3", Fit::Formatted},
        {nullptr, 49, 5, nullptr, false, "5", Fit::General},
    };
    const Workbook book = bookOf(cases);
    const RegionalSettings c, ro = test::romanian();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        const DisplayedText shown = CellDisplay::of(book, 0, static_cast<int>(i), 0, k.ro ? ro : c);
        const std::string what =
            (k.code ? std::string(k.code) : "#" + std::to_string(k.builtin)) +
            (k.text ? std::string(" text ") + k.text : " " + std::to_string(k.value));
        if (shown.fit != Fit::Invalid) {
            EXPECT_EQ(shown.text, k.shown) << what;
        }
        EXPECT_EQ(static_cast<int>(shown.fit), static_cast<int>(k.fit)) << what;
        EXPECT_EQ(shown.color, k.color) << what;
    }
}

TEST(CellDisplay, FittedTextGivesWayAsItsKindDoes) {
    // One unit per character.
    const vantrel::workbook::NumberFit::Measure chars = [](std::string_view t) {
        return static_cast<int>(t.size());
    };
    DisplayedText formatted{"33.829,00", Fit::Formatted, 33829, 0};
    EXPECT_EQ(CellDisplay::fitted(formatted, 9, chars, ","), "33.829,00");
    EXPECT_EQ(CellDisplay::fitted(formatted, 6, chars, ","), "######");
    DisplayedText general{"1,44216213675476E+15", Fit::General, 1442162136754760.0, 0};
    EXPECT_EQ(CellDisplay::fitted(general, 11, chars, ","), "1,44216E+15");
    DisplayedText invalid{"", Fit::Invalid, -1, 0};
    EXPECT_EQ(CellDisplay::fitted(invalid, 20, chars, ","), std::string(20, '#'));
    DisplayedText text{"a long text", Fit::Text, 0, 0};
    EXPECT_EQ(CellDisplay::fitted(text, 3, chars, ","), "a long text");
}

TEST(CellDisplay, AFillRepeatsItsCharacterAcrossTheRoomLeft) {
    const vantrel::workbook::NumberFit::Measure chars = [](std::string_view t) {
        return static_cast<int>(t.size());
    };
    // The format, the value (or text), the cell's width in characters, what the cell shows.
    struct Fill {
        Case format;
        int width;
        const char* painted;
    };
    const std::vector<Fill> fills = {
        {{"0*-", 0, 5, nullptr, false, "5", Fit::Formatted}, 5, "5----"},
        {{"**0", 0, 5, nullptr, false, "5", Fit::Formatted}, 5, "****5"},
        // The accounting formats keep the currency symbol at the left edge.
        {{nullptr, 42, 1234, nullptr, false, " $1,234 ", Fit::Formatted}, 12, " $    1,234 "},
        {{nullptr, 44, 0, nullptr, false, " $-   ", Fit::Formatted}, 9, " $   -   "},
        {{nullptr, 41, 0, "abc", false, " abc ", Fit::Text}, 9, " abc "},
        {{"@*.", 0, 0, "abc", false, "abc", Fit::Text}, 6, "abc..."},
        // Room for no repeat, and a number too wide even without it.
        {{"0*-", 0, 5, nullptr, false, "5", Fit::Formatted}, 1, "5"},
        {{"0*-", 0, 12345, nullptr, false, "12345", Fit::Formatted}, 3, "###"},
        // A text too wide stays whole.
        {{"@*.", 0, 0, "abcdef", false, "abcdef", Fit::Text}, 3, "abcdef"},
    };
    std::vector<Case> cases;
    for (const Fill& f : fills) cases.push_back(f.format);
    const Workbook book = bookOf(cases);
    for (std::size_t i = 0; i < fills.size(); ++i) {
        const DisplayedText shown = CellDisplay::of(book, 0, static_cast<int>(i), 0, {});
        EXPECT_EQ(shown.text, fills[i].format.shown) << i;
        EXPECT_EQ(CellDisplay::fitted(shown, fills[i].width, chars, "."), fills[i].painted) << i;
    }
}

TEST(CellDisplay, CellTextStaysAsItWas) {
    // What the import sends does not follow the format.
    const std::vector<Case> cases = {
        {"#,##0.00", 0, 4996.9, nullptr, true, "4996,9", Fit::Formatted},
        {"mm/dd/yyyy", 0, 45306, nullptr, true, "15.01.2024", Fit::Formatted},
        {"h:mm", 0, 0.5, nullptr, true, "12:00:00", Fit::Formatted},
    };
    const Workbook book = bookOf(cases);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(book.cellText(0, static_cast<int>(i), 0, test::romanian()), cases[i].shown);
}

TEST(CellStyles, FontsAlignmentBordersAndTheStylesOfRowsAndColumns) {
    using vantrel::workbook::CellStyle;
    const std::string styles =
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><i/><u/><strike val=\"0\"/><sz val=\"16.5\"/><color rgb=\"FF0000FF\"/>"
        "</font></fonts>"
        "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/></patternFill>"
        "</fill></fills>"
        "<borders count=\"2\"><border/><border><left style=\"thin\"><color rgb=\"FFFF0000\"/>"
        "</left><right style=\"double\"/><top style=\"dashed\"/><bottom style=\"thick\"/>"
        "</border></borders>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"1\"><alignment "
        "horizontal=\"center\" vertical=\"top\" wrapText=\"1\" indent=\"2\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"2\" borderId=\"0\"/></cellXfs>";
    // A1 styled; row 3 styled with customFormat, row 4 not; column C styled.
    const std::string bytes =
        test::XlsxBuilder()
            .sheet("Sheet1",
                   "<cols><col min=\"3\" max=\"3\" style=\"2\"/></cols><sheetData>"
                   "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>"
                   "<row r=\"3\" s=\"2\" customFormat=\"1\"/><row r=\"4\" s=\"2\"/>"
                   "</sheetData>")
            .styles(styles)
            .bytes();
    const Workbook book = Workbook::loadFromMemory(bytes);
    EXPECT_EQ(book.defaultFontSize(), 11);
    const CellStyle& a1 = book.cellStyle(0, 0, 0);
    EXPECT_TRUE(a1.bold && a1.italic && a1.underline && !a1.strike);
    EXPECT_FLOAT_EQ(a1.fontSize, 16.5f);
    EXPECT_EQ(a1.fontColor, 0xFF0000FFu);
    EXPECT_EQ(a1.horizontal, CellStyle::Horizontal::Center);
    EXPECT_EQ(a1.vertical, CellStyle::Vertical::Top);
    EXPECT_TRUE(a1.wrap);
    EXPECT_EQ(a1.indent, 2);
    EXPECT_EQ(a1.borders[0].line, CellStyle::Line::Thin);
    EXPECT_EQ(a1.borders[0].color, 0xFFFF0000u);
    EXPECT_EQ(a1.borders[1].line, CellStyle::Line::Double);
    EXPECT_EQ(a1.borders[2].line, CellStyle::Line::Dashed);
    EXPECT_EQ(a1.borders[3].line, CellStyle::Line::Thick);
    // Cells that do not exist: the row's style when it says so, else the column's.
    EXPECT_EQ(book.cellStyle(0, 2, 0).fill, 0xFFFFFF00u);  // A3, row 3
    EXPECT_EQ(book.cellStyle(0, 3, 0).fill, 0u);           // A4: row 4 has no customFormat
    EXPECT_EQ(book.cellStyle(0, 3, 2).fill, 0xFFFFFF00u);  // C4, column C
    EXPECT_EQ(book.cellStyle(0, 1, 1).fill, 0u);           // B2
}

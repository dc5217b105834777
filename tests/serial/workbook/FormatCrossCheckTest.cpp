#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "serial/workbook/CellDisplay.h"
#include "serial/workbook/Workbook.h"
#include "tests/support/Xlsx.h"

using vantrel::RegionalSettings;
using vantrel::workbook::CellDisplay;
using vantrel::workbook::DisplayedText;
using vantrel::workbook::Workbook;
namespace test = vantrel::test;
namespace numtext = vantrel::numtext;

namespace {

// A row of tests/fixtures/workbook/format-crosscheck.tsv: a number format and a value, the
// text gnumeric writes for it, and where the view keeps another text, that text and why.
struct Row {
    int line = 0;
    std::string id;  // a built-in format's id, or empty for a code
    std::string code;
    std::string value;  // a number, or a text after an apostrophe
    std::string gnumeric;
    std::string kept;
    std::string why;
};

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::vector<Row> readTable() {
    std::ifstream in(std::string(VANTREL_SOURCE_DIR) +
                     "/tests/fixtures/workbook/format-crosscheck.tsv");
    std::vector<Row> rows;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a checkout with CRLF
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = splitTabs(line);
        if (f.size() != 4 && f.size() != 6) {
            ADD_FAILURE() << "line " << number << " has " << f.size() << " fields";
            continue;
        }
        Row r{number, f[0], f[1], f[2], f[3], "", ""};
        if (f.size() == 6) {
            r.kept = f[4];
            r.why = f[5];
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// One case a row in column A, each with a style of its own.
Workbook bookOf(const std::vector<Row>& rows) {
    std::string numFmts, xfs = "<xf numFmtId=\"0\"/>", cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string id = r.id.empty() ? std::to_string(164 + i) : r.id;
        if (r.id.empty())
            numFmts +=
                "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + test::xmlEscape(r.code) + "\"/>";
        xfs += "<xf numFmtId=\"" + id + "\"/>";
        const std::string ref = "A" + std::to_string(i + 1);
        const int style = static_cast<int>(i) + 1;
        cells += test::row(static_cast<int>(i) + 1,
                           {!r.value.empty() && r.value[0] == '\''
                                ? test::textCell(ref, r.value.substr(1), style)
                                : test::numberCell(ref, numtext::parse(r.value), style)});
    }
    const std::string bytes =
        test::XlsxBuilder()
            .sheet("Sheet1", "<sheetData>" + cells + "</sheetData>")
            .styles("<numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs>")
            .bytes();
    return Workbook::loadFromMemory(bytes);
}

}  // namespace

// Every number format of the table written as the view shows it, beside what gnumeric writes,
// under regional settings that agree with gnumeric's C locale: "." and ",", the short date
// M/d/yy and the time H:mm for the built-in formats 14 and 22.
TEST(FormatCrossCheck, ViewWritesEachFormatAsGnumericDoes) {
    const std::vector<Row> rows = readTable();
    ASSERT_GT(rows.size(), 250u);
    const Workbook book = bookOf(rows);
    RegionalSettings us;
    us.decimalSeparator = ".";
    us.thousandSeparator = ",";
    us.shortDateFormat = "M/d/yy";
    us.longTimeFormat = "H:mm";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const DisplayedText shown = CellDisplay::of(book, 0, static_cast<int>(i), 0, us);
        const std::string text =
            shown.fit == DisplayedText::Fit::Invalid ? std::string("###") : shown.text;
        const std::string what = "line " + std::to_string(r.line) + ": " +
                                 (r.id.empty() ? r.code : "built-in " + r.id) + " with " + r.value;
        if (r.why.empty()) {
            EXPECT_EQ(text, r.gnumeric) << what;
        } else {
            // A row that keeps its own text differs from gnumeric's, or it would not be kept.
            EXPECT_EQ(text, r.kept) << what << " (" << r.why << ")";
            EXPECT_NE(r.kept, r.gnumeric) << what;
        }
    }
}

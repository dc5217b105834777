#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace vantrel::test {

// Builds small .xlsx packages for the tests, XML part by XML part.
// Styles: 0 general, 1 a date (built-in format 14), 2 unlocked, 3 a date and time (22),
// 4 a yellow fill.
struct XlsxSheet {
    XlsxSheet(std::string name, std::vector<std::string> rows, std::string state = {},
              std::string beforeData = {}, bool tabSelected = false)
        : name(std::move(name)),
          rows(std::move(rows)),
          state(std::move(state)),
          beforeData(std::move(beforeData)),
          tabSelected(tabSelected) {}
    std::string name;
    std::vector<std::string> rows;  // <row> elements, see row()
    std::string state;              // "" or "hidden"
    std::string beforeData;         // e.g. <cols>...</cols>
    bool tabSelected = false;
};

std::string textCell(const std::string& ref, const std::string& text, int style = 0);
std::string numberCell(const std::string& ref, double value, int style = 0);
std::string formulaCell(const std::string& ref, const std::string& formula);
// <row r="number">cells</row>
std::string row(int number, std::initializer_list<std::string> cells);

// Writes the package; bookViewAttributes goes into <workbookView .../> (e.g. activeTab="1").
void writeXlsx(const std::string& path, const std::vector<XlsxSheet>& sheets,
               const std::string& bookViewAttributes = "");

// A file path in a fresh temporary folder of this test program.
std::string tempPath(const std::string& fileName);

// The Corvane header row (row 1, columns A to P).
std::string corvaneHeader();
// A Corvane data row: nr_doc in A, serial_no in D, data_doc (a date serial) in M, cod_art in P.
std::string corvaneRow(int number, const std::string& nrDoc, const std::string& serial,
                       double dateSerial, const std::string& codArt);

}  // namespace vantrel::test

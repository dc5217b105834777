#pragma once

#include <string>
#include <string_view>

namespace vantrel::workbook {

// The values the parts of a package write in attributes and texts, read as the workbook
// reader reads them, and the two failures every part reader reports.

// "Unsupported document format": the content is no workbook.
[[noreturn]] void unsupported();
// "The workbook is damaged: PART: WHAT".
[[noreturn]] void damaged(const std::string& part, const std::string& what);

inline bool isXmlSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
std::string lowerAscii(std::string_view s);
// A flag attribute: "1" or "true".
inline bool isTrue(std::string_view v) { return v == "1" || v == "true"; }
std::string_view trim(std::string_view s);

// Digits, an optional "." and more digits, with an optional minus sign, from p up to the
// first other byte or e: the form spreadsheet programs write. Returns where the number ends,
// or nullptr when it is not of that form or not exact.
const char* scanPlainDecimal(const char* p, const char* e, double& out);
// A number written with "." as the decimal separator; finite values only.
bool parseNumber(std::string_view text, double& out);
bool parseInt(std::string_view text, long long& out);

// Parses a cell reference such as "AB12". Returns false when it is malformed; column and
// row come back 0-based and may lie past the sheet's last column or row.
bool parseReference(std::string_view ref, long long& row, long long& column);
// The letters of a 0-based column: 0 is "A", 27 is "AB".
std::string columnName(long long column);

}  // namespace vantrel::workbook

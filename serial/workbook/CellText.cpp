#include "serial/workbook/CellText.h"

#include <charconv>
#include <cmath>

#include "common/NumberText.h"
#include "common/RegionalFormat.h"

namespace vantrel::workbook {
namespace {

void appendInt(std::string& out, long long v) {
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

void CellText::appendNumber(std::string& out, double value, std::string_view sep) {
    if (!std::isfinite(value)) {
        out += "#NUM!";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }
    // Whole numbers of up to 15 digits are their own digits.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        appendInt(out, static_cast<long long>(value));
        return;
    }
    // Fifteen significant digits, a tie rounded away from zero as the spreadsheet programs
    // round (2193502038760465 is 2.19350203876047E15). printf rounds a tie to even, so the
    // digits come from an expansion long enough to show the value's own digits past the
    // fifteenth (a tie has sixteen significant digits, so it shows as 5 and zeros).
    const std::string text = numtext::scientific(std::fabs(value), 40);  // d.ddd...de[+-]x
    char digits[16];
    int n = 0;
    digits[n++] = text[0];
    const char* p = text.c_str() + 2;
    while (n < 15) digits[n++] = *p++;
    const bool up = *p >= '5';
    int exponent = numtext::exponentOf(text);
    if (up) {
        int i = n - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {  // 9.99...95 becomes 1 with the next exponent
            digits[0] = '1';
            ++exponent;
        }
    }
    while (n > 1 && digits[n - 1] == '0') --n;

    if (value < 0) out += '-';
    if (exponent >= -4 && exponent <= 14) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i) out += i < n ? digits[i] : '0';
            if (n > exponent + 1) {
                out += sep;
                out.append(digits + exponent + 1, static_cast<std::size_t>(n - exponent - 1));
            }
        } else {
            out += '0';
            out += sep;
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out.append(digits, static_cast<std::size_t>(n));
        }
        return;
    }
    out += digits[0];
    if (n > 1) {
        out += sep;
        out.append(digits + 1, static_cast<std::size_t>(n - 1));
    }
    out += 'E';
    appendInt(out, exponent);
}

bool CellText::appendDateTime(std::string& out, double value, bool date1904,
                              const RegionalSettings& rs) {
    regional::DateTime t;
    if (!regional::dateTimeFromSerial(value, date1904, t)) return false;
    regional::appendDateTime(out, t, rs);
    return true;
}

void CellText::appendTimeOfDay(std::string& out, double value, const RegionalSettings& rs) {
    regional::appendPattern(out, rs.longTimeFormat, regional::timeOfDay(value), rs);
}

}  // namespace vantrel::workbook

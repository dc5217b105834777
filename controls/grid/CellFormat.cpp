#include "controls/grid/CellFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/RegionalFormat.h"
#include "data/pg/Result.h"

namespace vantrel::grid {

namespace oid = pg::oid;

CellKind cellKindFor(Oid type) {
    switch (type) {
        case oid::Bool:
            return CellKind::Check;
        case oid::Date:
            return CellKind::Date;
        case oid::Timestamp:
        case oid::TimestampTz:
            return CellKind::DateTime;
        case oid::Time:
        case oid::TimeTz:
            return CellKind::Time;
        case oid::Text:
        case oid::Varchar:
        case oid::Bpchar:
        case oid::Char:
        case oid::Name:
            return CellKind::Text;
        case oid::Bytea:
            return CellKind::Blob;
        case oid::Money:
            return CellKind::Currency;
        case oid::Int2:
        case oid::Int4:
        case oid::Int8:
        case oid::Float4:
        case oid::Float8:
        case oid::Numeric:
        case oid::Oid_:
            return CellKind::Number;
        default:
            return CellKind::Plain;
    }
}

bool sortsAsNumber(Oid type) {
    CellKind k = cellKindFor(type);
    return k == CellKind::Number || k == CellKind::Currency;
}

int displayWidthChars(Oid type, int modifier) {
    switch (type) {
        case oid::Bool:
            return 5;
        case oid::Int2:
            return 6;
        case oid::Int4:
        case oid::Oid_:
            return 11;
        case oid::Int8:
            return 20;
        case oid::Float4:
        case oid::Float8:
            return 10;
        case oid::Numeric:
            if (modifier >= 4) return (((modifier - 4) >> 16) & 0xffff) + 2;
            return 20;
        case oid::Money:
            return 12;
        case oid::Date:
            return 10;
        case oid::Time:
            return 8;
        case oid::TimeTz:
            return 14;
        case oid::Timestamp:
            return 19;
        case oid::TimestampTz:
            return 22;
        case oid::Interval:
            return 20;
        case oid::Char:
            return 1;
        case oid::Name:
            return 64;
        case oid::Uuid:
            return 36;
        case oid::Bytea:
            return 10;
        case oid::Bpchar:
        case oid::Varchar:
            if (modifier >= 4) return modifier - 4;
            return 30;
        case oid::Text:
        case oid::Json:
        case oid::Jsonb:
        case oid::Xml:
            return 30;
        default:
            return 20;
    }
}

bool digitsAt(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (n > 9 || pos > s.size() || n > s.size() - pos) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

namespace {

// "YYYY-MM-DD" at the start of s.
bool parseDate(std::string_view s, int& y, int& m, int& d) {
    return s.size() >= 10 && s[4] == '-' && s[7] == '-' && digitsAt(s, 0, 4, y) &&
           digitsAt(s, 5, 2, m) && digitsAt(s, 8, 2, d);
}

// "HH:MM:SS" at the start of s (fractions and zones after it are ignored).
bool parseTime(std::string_view s, int& h, int& m, int& sec) {
    return s.size() >= 8 && s[2] == ':' && s[5] == ':' && digitsAt(s, 0, 2, h) &&
           digitsAt(s, 3, 2, m) && digitsAt(s, 6, 2, sec);
}

std::string formatDate(std::string_view raw, const RegionalSettings& rs) {
    int y, m, d;
    if (!parseDate(raw, y, m, d) || raw.size() != 10) return std::string(raw);
    regional::DateTime t;
    t.year = y, t.month = m, t.day = d;
    return regional::formatPattern(rs.shortDateFormat, t, rs);
}

std::string formatTime(std::string_view raw, const RegionalSettings& rs) {
    int h, mi, s;
    if (!parseTime(raw, h, mi, s)) return std::string(raw);
    regional::DateTime t;
    t.hour = h, t.minute = mi, t.second = s;
    return regional::formatPattern(rs.longTimeFormat, t, rs);
}

std::string formatDateTime(std::string_view raw, const RegionalSettings& rs) {
    int y, m, d, h, mi, s;
    if (!parseDate(raw, y, m, d) || raw.size() < 19 || raw[10] != ' ' ||
        !parseTime(raw.substr(11), h, mi, s))
        return std::string(raw);
    // Fractions of a second are not shown, and a time of 00:00:00 is not shown at all.
    const regional::DateTime t{y, m, d, h, mi, s, 0};
    std::string out;
    regional::appendDateTime(out, t, rs);
    return out;
}

std::string withSeparator(std::string_view number, const RegionalSettings& rs) {
    std::string out(number);
    if (auto p = out.find('.'); p != std::string::npos) out.replace(p, 1, rs.decimalSeparator);
    return out;
}

// The server writes money in its monetary locale ("$1,234.50", "-$3.00", "1.234,50 lei"):
// keep the sign and the digits, and take the last '.' or ',' followed by one or two digits as
// the decimal point.
std::string formatCurrency(std::string_view raw, const RegionalSettings& rs) {
    bool negative =
        raw.find('-') != std::string_view::npos || (raw.find('(') != std::string_view::npos);
    std::string intPart, frac;
    std::size_t lastDigit = raw.find_last_of("0123456789");
    if (lastDigit == std::string_view::npos) return std::string(raw);
    std::size_t point = std::string_view::npos;
    std::size_t sep = raw.find_last_of(".,", lastDigit);
    if (sep != std::string_view::npos && lastDigit - sep <= 2 && lastDigit > sep) point = sep;
    for (std::size_t i = 0; i <= lastDigit; ++i) {
        char c = raw[i];
        if (c < '0' || c > '9') continue;
        (point != std::string_view::npos && i > point ? frac : intPart) += c;
    }
    if (intPart.empty()) intPart = "0";
    while (frac.size() < 2) frac += '0';
    return (negative ? "-" : "") + intPart + rs.decimalSeparator + frac;
}

}  // namespace

std::string formatCell(CellKind kind, std::string_view raw, const RegionalSettings& rs) {
    switch (kind) {
        case CellKind::Check:
            return raw == "t" ? rs.trueText : rs.falseText;
        case CellKind::Date:
            return formatDate(raw, rs);
        case CellKind::DateTime:
            return formatDateTime(raw, rs);
        case CellKind::Time:
            return formatTime(raw, rs);
        case CellKind::Blob:
            return "(BLOB)";
        case CellKind::Currency:
            return formatCurrency(raw, rs);
        case CellKind::Number:
            return withSeparator(raw, rs);
        case CellKind::Text:
        case CellKind::Plain:
            break;
    }
    return std::string(raw);
}

std::string groupDigits(long long value, const RegionalSettings& rs) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += rs.thousandSeparator;
        out += digits[i];
    }
    return out;
}

bool parseNumber(std::string_view raw, double& out) {
    const char* end = raw.data() + raw.size();
    if (auto r = std::from_chars(raw.data(), end, out); r.ec == std::errc() && r.ptr == end)
        return true;
    std::string buf;
    for (char c : raw)
        if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+')
            buf += c;
    if (raw == "NaN") {
        out = std::nan("");
        return true;
    }
    if (raw == "Infinity" || raw == "-Infinity") {
        out = raw[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), out);
    return r.ec == std::errc() && !buf.empty();
}

}  // namespace vantrel::grid

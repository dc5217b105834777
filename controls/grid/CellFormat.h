#pragma once

#include <libpq-fe.h>

#include <string>
#include <string_view>

#include "common/RegionalSettings.h"

namespace vantrel::grid {

// How a column's values are shown, decided by the result column's type.
enum class CellKind {
    Check,     // boolean: a check box
    Date,      // date
    DateTime,  // timestamp: the date, and the time when it is not midnight
    Time,      // time of day
    Text,      // character types, shown as they stand
    Blob,      // raw bytes: a blob cell
    Currency,  // money: an amount with two decimals
    Number,    // integer, floating and numeric types: right-aligned, regional decimal separator
    Plain,     // everything else: the server's text
};

CellKind cellKindFor(Oid type);

// Whether values of this type sort and compare as numbers rather than as text.
bool sortsAsNumber(Oid type);

// The display width in characters of a result column of this type and type modifier:
// varchar(n) and char(n) give n, numeric(p, s) gives p + 2 (sign and point), other types a fixed
// width for their longest usual text. Text without a declared length (text, unbounded varchar,
// json, xml) is given 30 characters: wide enough to read, narrow enough to keep the other
// columns on screen.
int displayWidthChars(Oid type, int modifier);

// The text a cell shows for a non-null value in the server's text format (ISO dates).
// Check cells return the regional words for true and false (used when copying).
std::string formatCell(CellKind kind, std::string_view raw, const RegionalSettings& settings);

// A count written with the regional digit group separator: 1234567 -> "1.234.567".
std::string groupDigits(long long value, const RegionalSettings& settings);

// The number the n decimal digits at s[pos] write (n at most 9); false when the text ends
// before them or one of them is not a digit.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t n, int& out);

// Parses the leading number of a value in the server's text format; false for text that is
// not a number (NaN, Infinity stay numbers).
bool parseNumber(std::string_view raw, double& out);

}  // namespace vantrel::grid

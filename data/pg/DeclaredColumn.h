#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/pg/Result.h"

namespace vantrel::pg {

// Type of a declared column. Text(n) is text of at most n characters, Memo text without a
// length limit, Float a double-precision number, Timestamp date and time.
enum class ColumnType { Text, Memo, Boolean, Integer, Float, Date, Timestamp };

// A column a statement binds: it must be present in every result, with a type of the same
// family (Text and Memo are one family; lengths are not compared).
struct DeclaredColumn {
    std::string name;
    ColumnType type = ColumnType::Text;
    int length = 0;  // Text(n) only
    bool notNull = false;

    bool operator==(const DeclaredColumn&) const = default;
};

// The name a declared type goes by in messages: String, Memo, Boolean, Integer, Float, Date,
// DateTime.
std::string_view typeName(ColumnType type);

// The name of a result column's type in messages: the family name above for the types the
// program knows (varchar(n)/char(n) are String, unbounded text is Memo), otherwise the
// PostgreSQL type name.
std::string resultTypeName(Oid type, int modifier);

// Parses a compact list of declared columns written like
//   "emitent text(100) not null; activ boolean; obs memo; data_export timestamp"
// (types: text(n), memo, boolean, integer, float, date, timestamp). Throws vantrel::Error
// on anything else.
std::vector<DeclaredColumn> parseDeclaredColumns(std::string_view list);

// Checks a result against the declared columns; throws vantrel::Error with
//   "<statement>: Field '<col>' not found" or
//   "<statement>: Type mismatch for field '<col>', expecting: <A> actual: <B>".
// Extra result columns are ignored. Runs whatever the row count.
void checkDeclaredColumns(const std::string& statementName, const Result& result,
                          const std::vector<DeclaredColumn>& columns);

}  // namespace vantrel::pg

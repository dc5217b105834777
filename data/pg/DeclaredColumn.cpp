/*
 * Parses a semicolon-separated list of column declarations of the form "name type[(n)] [not null]"
 * and checks a statement's result columns against them. Declared types and server type OIDs are
 * both reduced to a coarse family, so one declared type accepts several server types: a declared
 * integer matches int2, int4 or int8. checkDeclaredColumns looks each declared column up by name
 * in the Result and throws at the first column that is missing or whose family differs, naming
 * both types in the message.
 */
#include "data/pg/DeclaredColumn.h"

#include <cctype>
#include <charconv>

#include "common/Error.h"

namespace vantrel::pg {
namespace {

// Other stands for server types that no declaration can ask for.
enum class Family { Text, Boolean, Integer, Float, Date, Timestamp, Other };

// Text and Memo share one family, so a declared text length is never compared with the result's
// column.
Family familyOf(ColumnType type) {
    switch (type) {
        case ColumnType::Text:
        case ColumnType::Memo:
            return Family::Text;
        case ColumnType::Boolean:
            return Family::Boolean;
        case ColumnType::Integer:
            return Family::Integer;
        case ColumnType::Float:
            return Family::Float;
        case ColumnType::Date:
            return Family::Date;
        case ColumnType::Timestamp:
            return Family::Timestamp;
    }
    return Family::Other;
}

// Numeric falls in the Float family, so a declared float accepts it; any type not listed here is
// Other and fails the check whatever was declared.
Family familyOf(Oid type) {
    switch (type) {
        case oid::Text:
        case oid::Varchar:
        case oid::Bpchar:
        case oid::Name:
        case oid::Char:
            return Family::Text;
        case oid::Bool:
            return Family::Boolean;
        case oid::Int2:
        case oid::Int4:
        case oid::Int8:
            return Family::Integer;
        case oid::Float4:
        case oid::Float8:
        case oid::Numeric:
            return Family::Float;
        case oid::Date:
            return Family::Date;
        case oid::Timestamp:
        case oid::TimestampTz:
            return Family::Timestamp;
        default:
            return Family::Other;
    }
}

// The cast to unsigned char keeps std::isspace defined for bytes above 127.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "name type[(n)] [not null]"
DeclaredColumn parseOne(std::string_view item) {
    // Declared to return DeclaredColumn only so that each branch can write "return fail();"; it
    // always throws.
    auto fail = [&]() -> DeclaredColumn {
        throw Error("Invalid column declaration '" + std::string(item) + "'");
    };
    std::string_view rest = trim(item);
    std::size_t space = rest.find_first_of(" \t\r\n");
    // A single word, a name with no type, is rejected.
    if (space == std::string_view::npos) return fail();
    DeclaredColumn col;
    col.name = std::string(rest.substr(0, space));
    rest = trim(rest.substr(space));
    // Only the part after the name is lowercased, so types and "not null" match in any case while
    // the name keeps its own: "Id Integer NOT NULL" gives name "Id", notNull true, type "integer".
    std::string tail = lower(rest);
    if (tail.size() >= 8 && tail.compare(tail.size() - 8, 8, "not null") == 0) {
        col.notNull = true;
        tail = std::string(trim(std::string_view(tail).substr(0, tail.size() - 8)));
    }
    std::string_view type = tail;
    // Text needs a positive length in parentheses: "text(40)" gives length 40, while "text",
    // "text(0)" and "text(4x)" fail, the last because from_chars must consume the whole inside.
    if (type.starts_with("text")) {
        col.type = ColumnType::Text;
        std::string_view len = trim(type.substr(4));
        if (len.size() < 3 || len.front() != '(' || len.back() != ')') return fail();
        len = trim(len.substr(1, len.size() - 2));
        auto [p, ec] = std::from_chars(len.data(), len.data() + len.size(), col.length);
        if (ec != std::errc() || p != len.data() + len.size() || col.length <= 0) return fail();
    } else if (type == "memo") {
        col.type = ColumnType::Memo;
    } else if (type == "boolean") {
        col.type = ColumnType::Boolean;
    } else if (type == "integer") {
        col.type = ColumnType::Integer;
    } else if (type == "float") {
        col.type = ColumnType::Float;
    } else if (type == "date") {
        col.type = ColumnType::Date;
    } else if (type == "timestamp") {
        col.type = ColumnType::Timestamp;
    } else {
        return fail();
    }
    return col;
}

}  // namespace

// Names as shown to the user in mismatch messages; Text is reported as "String".
std::string_view typeName(ColumnType type) {
    switch (type) {
        case ColumnType::Text:
            return "String";
        case ColumnType::Memo:
            return "Memo";
        case ColumnType::Boolean:
            return "Boolean";
        case ColumnType::Integer:
            return "Integer";
        case ColumnType::Float:
            return "Float";
        case ColumnType::Date:
            return "Date";
        case ColumnType::Timestamp:
            return "DateTime";
    }
    return "Unknown";
}

std::string resultTypeName(Oid type, int modifier) {
    switch (type) {
        case oid::Varchar:
        case oid::Bpchar:
            // A varchar or bpchar with a modifier (a declared length) reads as "String", one
            // without as "Memo", matching the text(n) and memo declarations.
            return modifier >= 0 ? "String" : "Memo";
        case oid::Name:
        case oid::Char:
            return "String";
        case oid::Text:
            return "Memo";
        case oid::Bool:
            return "Boolean";
        case oid::Int2:
        case oid::Int4:
        case oid::Int8:
            return "Integer";
        case oid::Float4:
        case oid::Float8:
        case oid::Numeric:
            return "Float";
        case oid::Date:
            return "Date";
        case oid::Timestamp:
        case oid::TimestampTz:
            return "DateTime";
        case oid::Bytea:
            return "bytea";
        case oid::Oid_:
            return "oid";
        case oid::Json:
            return "json";
        case oid::Xml:
            return "xml";
        case oid::Money:
            return "money";
        case oid::Time:
            return "time";
        case oid::Interval:
            return "interval";
        case oid::TimeTz:
            return "timetz";
        case oid::Uuid:
            return "uuid";
        case oid::Jsonb:
            return "jsonb";
        default:
            // Types without a name here are shown by their number.
            return "type " + std::to_string(type);
    }
}

std::vector<DeclaredColumn> parseDeclaredColumns(std::string_view list) {
    std::vector<DeclaredColumn> out;
    // Items are split at ';' and blank items skipped, so a trailing ';' or ";;" is accepted and an
    // empty or blank list gives no columns.
    while (!trim(list).empty()) {
        std::size_t end = list.find(';');
        std::string_view item = list.substr(0, end);
        if (!trim(item).empty()) out.push_back(parseOne(item));
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return out;
}

// Result columns that are not declared are ignored, and notNull and length are not checked here,
// only presence and family.
void checkDeclaredColumns(const std::string& statementName, const Result& result,
                          const std::vector<DeclaredColumn>& columns) {
    for (const DeclaredColumn& col : columns) {
        int index = result.findColumn(col.name);
        if (index < 0) throw Error(statementName + ": Field '" + col.name + "' not found");
        Oid actual = result.columnType(index);
        if (familyOf(actual) != familyOf(col.type))
            throw Error(statementName + ": Type mismatch for field '" + col.name +
                        "', expecting: " + std::string(typeName(col.type)) +
                        " actual: " + resultTypeName(actual, result.columnModifier(index)));
    }
}

}  // namespace vantrel::pg

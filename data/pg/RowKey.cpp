#include "data/pg/RowKey.h"

#include <sstream>

#include "data/pg/Connection.h"

namespace vantrel::pg {

namespace {

Oid tableOf(const Result& result, int column) { return PQftable(result.raw(), column); }
int tableColumnOf(const Result& result, int column) { return PQftablecol(result.raw(), column); }
Oid tableOf(const Columns& columns, int column) { return columns.columnTable(column); }
int tableColumnOf(const Columns& columns, int column) { return columns.columnTableColumn(column); }

}  // namespace

std::vector<int> PrimaryKeys::columnsOf(const Result& result) {
    if (result.isNull()) return {};
    return columnsOfRows(result);
}

std::vector<int> PrimaryKeys::columnsOf(const Columns& columns) { return columnsOfRows(columns); }

template <typename Rows>
std::vector<int> PrimaryKeys::columnsOfRows(const Rows& result) {
    if (result.columnCount() == 0) return {};
    const Oid table = tableOf(result, 0);
    if (table == InvalidOid) return {};
    auto known = byTable_.find(table);
    if (known == byTable_.end()) {
        std::vector<int> attnums;
        try {
            const std::string tableText = std::to_string(table);
            CallOptions options;
            options.readOnly = true;
            const Result key = connection_.exec(
                "select array_to_string(indkey, ' ') from pg_index where indrelid = $1::oid and "
                "indisprimary",
                {tableText.c_str()}, options);
            if (key.rowCount() > 0) {
                std::istringstream in{std::string(key.value(0, 0))};
                for (int n; in >> n;) attnums.push_back(n);
            }
        } catch (const std::exception&) {
            return {};  // not known now: compared on all columns, asked again next time
        }
        known = byTable_.emplace(table, std::move(attnums)).first;
    }
    std::vector<int> columns;
    for (int attnum : known->second) {
        int found = -1;
        for (int c = 0; c < result.columnCount() && found < 0; ++c)
            if (tableOf(result, c) == table && tableColumnOf(result, c) == attnum) found = c;
        if (found < 0) return {};
        columns.push_back(found);
    }
    return columns;
}

template <typename Rows>
bool comparableIn(const Rows& result, int column) {
    switch (result.columnType(column)) {
        case oid::Bool:
        case oid::Char:
        case oid::Name:
        case oid::Int8:
        case oid::Int2:
        case oid::Int4:
        case oid::Float4:
        case oid::Float8:
        case oid::Money:
        case oid::Bpchar:
        case oid::Date:
        case oid::Time:
        case oid::Timestamp:
        case oid::TimestampTz:
        case oid::Interval:
        case oid::TimeTz:
        case oid::Numeric:
        case oid::Uuid:
            return true;
        case oid::Varchar:
            return result.columnModifier(column) >= 0;  // without a length: long text
        default:
            return false;
    }
}

template <typename Rows>
RowKey keyOfIn(const Rows& result, int row, PrimaryKeys& keys) {
    std::vector<int> columns = keys.columnsOf(result);
    if (columns.empty())
        for (int c = 0; c < result.columnCount(); ++c)
            if (comparable(result, c)) columns.push_back(c);
    RowKey key;
    for (int c : columns)
        key.emplace_back(std::string(result.columnName(c)),
                         result.isNull(row, c) ? std::nullopt
                                               : std::optional<std::string>(result.value(row, c)));
    return key;
}

template <typename Rows>
int findRowIn(const Rows& result, const RowKey& key, int count,
              const std::function<int(int)>& rowAt) {
    std::vector<int> columns;
    for (const auto& [name, value] : key) {
        const int c = result.columnIndex(name);
        if (c < 0) return 0;
        columns.push_back(c);
    }
    for (int p = 0; p < count; ++p) {
        const int row = rowAt(p);
        bool equal = true;
        for (std::size_t i = 0; i < columns.size() && equal; ++i) {
            const std::optional<std::string>& want = key[i].second;
            equal = result.isNull(row, columns[i]) ? !want
                                                   : want && result.value(row, columns[i]) == *want;
        }
        if (equal) return p;
    }
    return 0;
}

bool comparable(const Result& result, int column) { return comparableIn(result, column); }
bool comparable(const Columns& columns, int column) { return comparableIn(columns, column); }
RowKey keyOf(const Result& result, int row, PrimaryKeys& keys) {
    return keyOfIn(result, row, keys);
}
RowKey keyOf(const Columns& columns, int row, PrimaryKeys& keys) {
    return keyOfIn(columns, row, keys);
}
int findRow(const Result& result, const RowKey& key, int count,
            const std::function<int(int)>& rowAt) {
    return findRowIn(result, key, count, rowAt);
}
int findRow(const Columns& columns, const RowKey& key, int count,
            const std::function<int(int)>& rowAt) {
    return findRowIn(columns, key, count, rowAt);
}
int findRow(const Result& result, const RowKey& key) {
    return findRow(result, key, result.rowCount(), [](int row) { return row; });
}

}  // namespace vantrel::pg

#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/pg/Columns.h"
#include "data/pg/Result.h"

namespace vantrel::pg {

class Connection;

// What identifies one row of a result, so that it can be found again in a later result of
// the same statement: column names with their text values (nullopt: NULL), compared exactly.
using RowKey = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The primary keys of the tables that results come from, asked of the server once per table.
class PrimaryKeys {
  public:
    explicit PrimaryKeys(Connection& connection) : connection_(connection) {}

    // The columns of result that hold the primary key of the table its first column comes
    // from, in the key's order. Empty when that is not known: a result not read from a table,
    // a table without a primary key, a key column missing from the result, or a catalog that
    // could not be read now (asked again next time).
    std::vector<int> columnsOf(const Result& result);
    std::vector<int> columnsOf(const Columns& columns);

  private:
    template <typename Rows>
    std::vector<int> columnsOfRows(const Rows& rows);
    Connection& connection_;
    // Key column numbers (pg_attribute.attnum) by table, as the catalog gave them.
    std::map<Oid, std::vector<int>> byTable_;
};

// Whether a column takes part when a row is compared on all its values: every column but long
// text, large objects and object-typed ones (composite, array, document, anything the program
// does not know).
bool comparable(const Result& result, int column);
bool comparable(const Columns& columns, int column);

// The key of row in result: its primary key columns when they are known, else every
// comparable column.
RowKey keyOf(const Result& result, int row, PrimaryKeys& keys);
RowKey keyOf(const Columns& columns, int row, PrimaryKeys& keys);

// The position of the first row whose values equal key, the rows of result taken in the order
// rowAt gives for positions 0 to count - 1 (the order they are shown in); 0, the first row,
// when no row matches or result lacks one of key's columns.
int findRow(const Result& result, const RowKey& key, int count,
            const std::function<int(int)>& rowAt);
int findRow(const Columns& columns, const RowKey& key, int count,
            const std::function<int(int)>& rowAt);
// The same over the rows of result in their own order.
int findRow(const Result& result, const RowKey& key);

}  // namespace vantrel::pg

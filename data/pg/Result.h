#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::pg {

// Type OIDs of the built-in PostgreSQL types the program looks at (pg_type.oid).
namespace oid {
inline constexpr Oid Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23,
                     Text = 25, Oid_ = 26, Json = 114, Xml = 142, Float4 = 700, Float8 = 701,
                     Money = 790, Bpchar = 1042, Varchar = 1043, Date = 1082, Time = 1083,
                     Timestamp = 1114, TimestampTz = 1184, Interval = 1186, TimeTz = 1266,
                     Numeric = 1700, Uuid = 2950, Jsonb = 3802;
}

// A fetched result set, shared by copies. Values are read in place from libpq's buffers
// (text format); nothing is copied out up front.
class Result {
  public:
    Result() = default;
    // Takes ownership of res (may be null for "no result").
    explicit Result(PGresult* res) : res_(res, PQclear) {}

    bool isNull() const { return !res_; }
    int rowCount() const { return res_ ? PQntuples(res_.get()) : 0; }
    int columnCount() const { return res_ ? PQnfields(res_.get()) : 0; }
    std::string_view columnName(int column) const { return PQfname(res_.get(), column); }
    // Index of the column with exactly this name, or -1.
    int columnIndex(std::string_view name) const {
        for (int c = 0, n = columnCount(); c < n; ++c)
            if (columnName(c) == name) return c;
        return -1;
    }
    // Index of the column with this name, exact match first, then without regard to ASCII
    // letter case; -1 when there is none.
    int findColumn(std::string_view name) const {
        if (int c = columnIndex(name); c >= 0) return c;
        auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
        for (int c = 0, n = columnCount(); c < n; ++c) {
            std::string_view col = columnName(c);
            if (col.size() != name.size()) continue;
            bool same = true;
            for (std::size_t i = 0; same && i < col.size(); ++i)
                same = lower(col[i]) == lower(name[i]);
            if (same) return c;
        }
        return -1;
    }
    Oid columnType(int column) const { return PQftype(res_.get(), column); }
    // Type modifier (for varchar(n): n + 4; -1 when none).
    int columnModifier(int column) const { return PQfmod(res_.get(), column); }
    bool isNull(int row, int column) const { return PQgetisnull(res_.get(), row, column) != 0; }
    std::string_view value(int row, int column) const {
        return {PQgetvalue(res_.get(), row, column),
                static_cast<std::size_t>(PQgetlength(res_.get(), row, column))};
    }
    const PGresult* raw() const { return res_.get(); }

  private:
    std::shared_ptr<PGresult> res_;
};

}  // namespace vantrel::pg

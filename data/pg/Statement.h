#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/pg/Connection.h"
#include "data/pg/DeclaredColumn.h"
#include "data/pg/NamedParameters.h"
#include "data/pg/Result.h"

namespace vantrel::pg {

// A parameterised SQL text bound to one connection. Parameters are written :name in the SQL
// (matched without regard to case) and always sent as bound text values, never spliced into
// the SQL. Opening fetches every row; the current row is the first row.
class Statement {
  public:
    Statement(Connection& connection, std::string name, std::string sql,
              std::vector<DeclaredColumn> declaredColumns = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::string& name() const { return name_; }
    const std::string& sql() const { return sql_; }
    Connection& connection() const { return *connection_; }
    const std::vector<DeclaredColumn>& declaredColumns() const { return declared_; }
    // A statement that only reads may be run again on a new connection when the connection it
    // found open turns out to be lost (never set it for a statement that changes data).
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }
    // A statement that carries a secret (the sign-in's password check): its parameter values
    // are overwritten and become NULL as soon as a run is over, whatever its outcome (set them
    // again before each run), and its rows' values are overwritten when it is closed, run
    // again or destroyed.
    void setSecret(bool secret) { secret_ = secret; }
    bool secret() const { return secret_; }

    // Parameter names as first written in the SQL.
    const std::vector<std::string>& paramNames() const { return parsed_.names; }

    // Sets a parameter for the next open/refresh/execute; throws Error for an unknown name.
    // Parameters never set are sent as NULL. A value containing a NUL byte cannot be sent:
    // running the statement then throws Error naming the parameter, before anything is sent.
    void setParam(std::string_view name, std::string value);
    void setParamNull(std::string_view name);

    // Runs the statement and keeps its rows, then checks the declared columns. On any failure
    // the statement is closed. Throws ConnectError when the connection cannot be made, Error
    // otherwise. Opening an open statement runs it again.
    void open();
    // Forgets the rows.
    void close();
    // Runs the statement again and stays open (opens it when closed). When the connection
    // cannot be made, the statement keeps the rows it had; any failure after connecting
    // closes it.
    void refresh();
    bool isOpen() const { return open_; }

    int rowCount() const { return open_ ? result_.rowCount() : 0; }
    // The rows of the open statement (an empty result when closed).
    const Result& result() const { return result_; }
    // Text of a column of the current (first) row; empty for NULL or when there is no row.
    // Throws Error when the statement is not open or has no such column.
    std::string fieldText(std::string_view column) const;
    bool fieldIsNull(std::string_view column) const;

    // Runs the statement handing each row over as it arrives, a result of one row at a time
    // (see CallOptions::rows), instead of keeping them; the declared columns are checked once
    // the last row is in. The statement is left closed: its rows are where they were handed.
    // Returns the statement's columns without rows (for a statement that gave no row).
    // Throws as open() does; rows handed over before a failure stay handed over.
    Result stream(const std::function<void(const PGresult* row)>& rows);

    // Runs the statement without keeping its rows (calls such as
    // "SELECT * FROM f(:a, :b)"); the statement's open state does not change.
    void execute();
    // As execute(), but the parameter values are dropped (they become NULL) as soon as the
    // statement has been handed over, so that a large value is not held twice while the
    // server works. Not for read-only statements.
    void executeDroppingValues();

  private:
    Result run(bool dropValuesOnceSent = false,
               const std::function<void(const PGresult*)>& rows = {});
    std::size_t paramIndexOrThrow(std::string_view name) const;
    int columnIndexOrThrow(std::string_view column) const;

    Connection* connection_;
    std::string name_;
    std::string sql_;
    std::vector<DeclaredColumn> declared_;
    NamedParameters parsed_;
    std::vector<std::optional<std::string>> values_;
    Result result_;
    bool open_ = false;
    bool readOnly_ = false;
    bool secret_ = false;
};

}  // namespace vantrel::pg

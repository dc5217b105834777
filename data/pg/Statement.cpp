#include "data/pg/Statement.h"

#include <algorithm>

#include "common/ScopeExit.h"
#include "common/platform/Memory.h"
#include "data/pg/Password.h"

namespace vantrel::pg {
namespace {

// Overwrites every value of a result in place, for a result that carries a secret, before it
// is let go. The values live in the result's own memory, which libpq frees without clearing.
void wipeValues(const Result& result) {
    PGresult* raw = const_cast<PGresult*>(result.raw());
    if (!raw) return;
    for (int row = 0, rows = PQntuples(raw); row < rows; ++row)
        for (int column = 0, columns = PQnfields(raw); column < columns; ++column)
            if (const int length = PQgetlength(raw, row, column); length > 0)
                platform::wipe(PQgetvalue(raw, row, column), static_cast<std::size_t>(length));
}

}  // namespace

Statement::Statement(Connection& connection, std::string name, std::string sql,
                     std::vector<DeclaredColumn> declaredColumns)
    : connection_(&connection),
      name_(std::move(name)),
      sql_(std::move(sql)),
      declared_(std::move(declaredColumns)),
      parsed_(parseNamedParameters(sql_)),
      values_(parsed_.names.size()) {}

Statement::~Statement() {
    if (secret_) {
        close();
        for (auto& v : values_)
            if (v) wipe(*v);
    }
}

std::size_t Statement::paramIndexOrThrow(std::string_view name) const {
    auto it = std::find_if(parsed_.names.begin(), parsed_.names.end(),
                           [&](const std::string& n) { return sameParameterName(n, name); });
    if (it == parsed_.names.end())
        throw Error(name_ + ": Parameter '" + std::string(name) + "' not found");
    return static_cast<std::size_t>(it - parsed_.names.begin());
}

void Statement::setParam(std::string_view name, std::string value) {
    std::optional<std::string>& slot = values_[paramIndexOrThrow(name)];
    if (secret_ && slot) wipe(*slot);
    slot = std::move(value);
    if (secret_) wipe(value);  // a short text is copied by the move, not taken
}

void Statement::setParamNull(std::string_view name) {
    std::optional<std::string>& slot = values_[paramIndexOrThrow(name)];
    if (secret_ && slot) wipe(*slot);
    slot.reset();
}

Result Statement::run(bool dropValuesOnceSent, const std::function<void(const PGresult*)>& rows) {
    // A secret's values are overwritten once the run is over, however it ends.
    const ScopeExit forgetSecret([this] {
        if (!secret_) return;
        for (auto& v : values_) {
            if (v) wipe(*v);
            v.reset();
        }
    });
    // Values go to libpq as C strings: a NUL byte would silently cut the text short there
    // ("DEMO\0xyz" sent as "DEMO"), so such a value is refused before anything is sent.
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (values_[i] && values_[i]->find('\0') != std::string::npos)
            throw Error(name_ + ": the value of parameter '" + parsed_.names[i] +
                        "' contains a NUL byte");
    std::vector<const char*> values;
    values.reserve(values_.size());
    for (const auto& v : values_) values.push_back(v ? v->c_str() : nullptr);
    CallOptions options;
    options.readOnly = readOnly_;
    options.what = name_;
    if (dropValuesOnceSent && !readOnly_)
        options.sent = [this] {
            for (auto& v : values_) v.reset();
        };
    options.rows = rows;
    return connection_->exec(parsed_.sql, values, options);
}

Result Statement::stream(const std::function<void(const PGresult* row)>& rows) {
    close();
    Result shape = run(false, rows);
    checkDeclaredColumns(name_, shape, declared_);
    return shape;
}

void Statement::open() {
    close();
    Result result = run();
    checkDeclaredColumns(name_, result, declared_);
    result_ = std::move(result);
    open_ = true;
}

void Statement::close() {
    if (secret_) wipeValues(result_);
    result_ = Result();
    open_ = false;
}

void Statement::refresh() {
    if (!open_) return open();
    Result result;
    try {
        result = run();
        checkDeclaredColumns(name_, result, declared_);
    } catch (const ConnectError&) {
        throw;  // nothing reached the server: the rows fetched before stay
    } catch (...) {
        close();
        throw;
    }
    if (secret_) wipeValues(result_);
    result_ = std::move(result);
}

void Statement::execute() { run(); }

void Statement::executeDroppingValues() { run(/*dropValuesOnceSent=*/true); }

int Statement::columnIndexOrThrow(std::string_view column) const {
    if (!open_) throw Error(name_ + ": Cannot perform this operation on a closed dataset");
    int index = result_.findColumn(column);
    if (index < 0) throw Error(name_ + ": Field '" + std::string(column) + "' not found");
    return index;
}

std::string Statement::fieldText(std::string_view column) const {
    int index = columnIndexOrThrow(column);
    if (result_.rowCount() == 0 || result_.isNull(0, index)) return {};
    return std::string(result_.value(0, index));
}

bool Statement::fieldIsNull(std::string_view column) const {
    int index = columnIndexOrThrow(column);
    return result_.rowCount() == 0 || result_.isNull(0, index);
}

}  // namespace vantrel::pg

#include "login/LoginTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "common/Error.h"
#include "common/ScopeExit.h"

namespace vantrel {

namespace {

const char* const columnNames[] = {"company", "username"};

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string fileError(const char* what, const std::string& path, const QString& reason) {
    return std::string(what) + " " + path + ": " + reason.toStdString();
}

std::string fileError(const char* what, const std::string& path, int error) {
    return std::string(what) + " " + path + ": " + std::strerror(error);
}

#ifndef _WIN32

// Writes content to a new file beside path and renames it over path once every byte is on the
// disk: written (a short write, a full disk or a file-size limit is an error, never a shorter
// file), synced, and closed without error. On any failure the new file is removed and path
// keeps what it had.
void replaceFile(const std::string& path, const std::string& content) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throw Error(fileError("Cannot write", path, errno));
    // Until the rename has succeeded, any failure takes the new file away again.
    ScopeExit removeNewFile([&] {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
    });
    const auto fail = [&](int error) { throw Error(fileError("Cannot write", path, error)); };
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) fail(EIO);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail(errno);
    removeNewFile.release();
    // The rename itself reaches the disk with the folder's entry.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

#else

void replaceFile(const std::string& path, const std::string& content) {
    // QSaveFile::commit() does not report an error of the data still buffered: flush first.
    QSaveFile file(qs(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) !=
            static_cast<qint64>(content.size()) ||
        !file.flush() || !file.commit())
        throw Error(fileError("Cannot write", path, file.errorString()));
}

#endif

}  // namespace

std::string LoginTable::toJson(const std::vector<Row>& rows) {
    QJsonArray columns;
    for (const char* name : columnNames)
        columns.append(QJsonObject{{"name", name}, {"type", "text"}, {"size", fieldSize}});
    QJsonArray data;
    for (const Row& row : rows)
        data.append(QJsonObject{{"company", qs(row.company)}, {"username", qs(row.username)}});
    QJsonObject table{{"table", "dsLogin"}, {"columns", columns}, {"rows", data}};
    return QJsonDocument(table).toJson(QJsonDocument::Indented).toStdString();
}

std::vector<LoginTable::Row> LoginTable::fromJson(const std::string& json) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Error("not a JSON document (" + parseError.errorString().toStdString() +
                    " at offset " + std::to_string(parseError.offset) + ")");
    if (!doc.isObject()) throw Error("not a remembered sign-in table");
    const QJsonObject table = doc.object();
    const QJsonValue columns = table.value("columns");
    if (!columns.isArray()) throw Error("the column list is missing");
    QStringList names;
    for (const QJsonValue& column : columns.toArray())
        names.append(column.toObject().value("name").toString());
    for (const char* name : columnNames)
        if (!names.contains(QLatin1String(name)))
            throw Error(std::string("the column '") + name + "' is missing");
    const QJsonValue data = table.value("rows");
    if (!data.isArray()) throw Error("the row list is missing");
    std::vector<Row> rows;
    for (const QJsonValue& value : data.toArray()) {
        if (!value.isObject()) throw Error("a row is not an object");
        const QJsonObject object = value.toObject();
        Row row;
        std::string* fields[] = {&row.company, &row.username};
        for (int i = 0; i < 2; ++i) {
            const QJsonValue field = object.value(QLatin1String(columnNames[i]));
            if (field.isString())
                *fields[i] = field.toString().toStdString();
            else if (!field.isNull() && !field.isUndefined())
                throw Error(std::string("the value of '") + columnNames[i] + "' is not text");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void LoginTable::loadFromFile(const std::string& path) {
    close();
    QFile file(qs(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(fileError("Cannot read", path, file.errorString()));
    // One byte past the limit tells a file that is too large, whatever its reported size.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw Error(fileError("Cannot read", path, file.errorString()));
    if (bytes.size() > maxFileSize)
        throw Error(
            fileError("Cannot read", path,
                      QStringLiteral("the file is larger than 1 MB, far more than a remembered "
                                     "company and user name take; the next Login writes it anew")));
    try {
        rows_ = fromJson(bytes.toStdString());
    } catch (const Error& e) {
        throw Error(fileError("Cannot read", path, QString::fromUtf8(e.what())));
    }
    open_ = true;
}

void LoginTable::saveToFile(const std::string& path) {
    open();
    if (editing_) post();
    QDir().mkpath(QFileInfo(qs(path)).absolutePath());
    replaceFile(path, toJson(rows_));
}

void LoginTable::open() { open_ = true; }

void LoginTable::close() {
    rows_.clear();
    pending_ = {};
    open_ = false;
    editing_ = false;
}

std::string LoginTable::company() const {
    if (editing_) return pending_.company;
    return rows_.empty() ? std::string() : rows_.front().company;
}

std::string LoginTable::username() const {
    if (editing_) return pending_.username;
    return rows_.empty() ? std::string() : rows_.front().username;
}

void LoginTable::edit() {
    if (!open_ || editing_) return;
    pending_ = rows_.empty() ? Row{} : rows_.front();
    editing_ = true;
}

void LoginTable::setCompany(const std::string& value) {
    edit();
    if (editing_) pending_.company = value;
}

void LoginTable::setUsername(const std::string& value) {
    edit();
    if (editing_) pending_.username = value;
}

void LoginTable::post() {
    if (!editing_) return;
    if (rows_.empty())
        rows_.push_back(pending_);
    else
        rows_.front() = pending_;
    editing_ = false;
}

void LoginTable::cancel() { editing_ = false; }

}  // namespace vantrel

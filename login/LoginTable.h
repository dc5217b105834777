#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

// The remembered sign-in table: an in-memory table with the columns `company` and `username`
// (text of up to 200 characters each), kept in a small JSON file between runs. It has a
// current row (the first one) that the sign-in dialog's Company and UserName boxes show and
// edit; the password is never part of it.
class LoginTable {
  public:
    static constexpr int fieldSize = 200;
    // A larger file is not read: the company and user name take a few hundred bytes.
    static constexpr std::int64_t maxFileSize = 1024 * 1024;

    struct Row {
        std::string company;
        std::string username;
        bool operator==(const Row&) const = default;
    };

    // Replaces the rows with those of the file and opens the table on its first row. A pending
    // edit is dropped. Throws vantrel::Error naming the file when it cannot be read, is larger
    // than maxFileSize or is not a remembered sign-in table; the table is then left closed and
    // empty.
    void loadFromFile(const std::string& path);

    // Posts a pending edit, then writes the table to the file, replacing it. The new content
    // goes to a temporary file in the same folder that is flushed and synced to the disk and
    // renamed over the old one only once fully written, so a failure (a full disk, a file-size
    // limit, a folder that cannot be written) never leaves a shorter file behind: the old file
    // stays as it was. Creates the folder when missing. Throws vantrel::Error naming the file
    // and the system's reason on failure. A closed table is opened first.
    void saveToFile(const std::string& path);

    // Opens the table (empty when nothing was loaded); does nothing when open.
    void open();
    void close();
    bool isOpen() const { return open_; }

    // The current row's values; empty when the table is closed or has no row. While an edit is
    // pending they are the edited values.
    std::string company() const;
    std::string username() const;

    // Puts the table into editing (on an empty table this starts its first row); does nothing
    // when the table is closed.
    void edit();
    bool isEditing() const { return editing_; }
    // Write a value into the row being edited (edit() first when needed).
    void setCompany(const std::string& value);
    void setUsername(const std::string& value);
    // Stores the row being edited into the table.
    void post();
    // Drops the row being edited.
    void cancel();

    // The stored rows (a pending edit not included).
    const std::vector<Row>& rows() const { return rows_; }

    // The JSON document of the table, and the table of a JSON document (throws vantrel::Error
    // with the reason when the document is not a remembered sign-in table).
    static std::string toJson(const std::vector<Row>& rows);
    static std::vector<Row> fromJson(const std::string& json);

  private:
    std::vector<Row> rows_;
    Row pending_;
    bool open_ = false;
    bool editing_ = false;
};

}  // namespace vantrel

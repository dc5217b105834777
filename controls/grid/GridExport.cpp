/*
 * Writes a view's rows, in the order the view shows them, to an xlsx workbook or a CSV file. Both
 * writers put each cell's value from the result under the given column captions and write to the
 * path that FileBeside supplies, calling commit() only after everything was written. Both call the
 * progress callback every 4096 rows and once more at the end, and return false as soon as it does.
 * The workbook writer turns values into typed cells, using text where a workbook cannot hold a
 * value, and starts a new sheet each time rowsPerSheet rows have been written.
 */
#include "controls/grid/GridExport.h"

#include <xlsxwriter.h>
#include <xlsxwriter/third_party/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/Error.h"
#include "common/RegionalFormat.h"
#include "common/platform/CNumericScope.h"
#include "common/platform/Files.h"

namespace vantrel::grid {

namespace {

// Progress is reported at rows 0, 4096, 8192 and so on, and then once with total for both
// arguments.
constexpr int kProgressEvery = 4096;

// "YYYY-MM-DD" of a year a workbook can hold (1900 to 9999).
bool workbookDate(std::string_view s, lxw_datetime& dt) {
    // Only the first 10 characters are checked, so a date followed by a time also passes; a year
    // before 1900 and any "BC" after the date fall back to text.
    int y, m, d;
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digitsAt(s, 0, 4, y) ||
        !digitsAt(s, 5, 2, m) || !digitsAt(s, 8, 2, d) || y < 1900 ||
        (s.size() > 10 && s.substr(10).find("BC") != std::string_view::npos))
        return false;
    dt.year = y;
    dt.month = m;
    dt.day = d;
    return true;
}

bool workbookTime(std::string_view s, lxw_datetime& dt) {
    int h, m, sec;
    if (s.size() < 8 || s[2] != ':' || s[5] != ':' || !digitsAt(s, 0, 2, h) ||
        !digitsAt(s, 3, 2, m) || !digitsAt(s, 6, 2, sec))
        return false;
    // Fraction digits are read up to the first non-digit, so a zone offset after them is ignored:
    // ".25" adds 0.2 + 0.05 = 0.25 seconds.
    double frac = 0;
    if (s.size() > 8 && s[8] == '.') {
        double scale = 0.1;
        for (std::size_t i = 9; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            frac += (s[i] - '0') * scale;
    }
    dt.hour = h;
    dt.min = m;
    dt.sec = sec + frac;
    return true;
}

// A number the workbook holds exactly as the server wrote it: at most 15 significant digits.
bool exactNumber(std::string_view raw, double& out) {
    // Leading zeros, signs and the point are not counted: "-0.00123" has 3 digits and "100.000"
    // has 6; any other character, such as 'e' or a letter, means the value is written as text.
    int digits = 0;
    bool leading = true;
    for (char c : raw) {
        if (c >= '1' && c <= '9') leading = false;
        if (c >= '0' && c <= '9' && !leading)
            ++digits;
        else if (!(c == '-' || c == '.' || c == '0' || c == '+'))
            return false;  // NaN, e-notation
    }
    return digits <= 15 && parseNumber(raw, out);
}

// Frees a workbook that was never closed, so an error or a cancel leaves no workbook behind; it
// stops owning the workbook just before workbook_close.
struct Workbook {
    lxw_workbook* wb = nullptr;
    ~Workbook() {
        if (wb) lxw_workbook_free(wb);  // not closed: nothing is written
    }
};

std::string xlsxError(const std::string& path, lxw_error e) {
    return "Cannot write " + path + ": " + lxw_strerror(e);
}

}  // namespace

std::string xlsxSheetName(std::string_view text) {
    // A workbook counts a name's length in UTF-16 units; 31 at most, 7 kept for " (2048)".
    constexpr int kRoom = 31 - 7;
    std::string out;
    int units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The UTF-8 lead byte gives the length; a four-byte sequence takes two UTF-16 units. With
        // room for 24 units, a 30-character ASCII caption keeps its first 24 characters, and a
        // sequence cut off at the end of the text stops the loop.
        const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const int need = len == 4 ? 2 : 1;
        if (units + need > kRoom || i + len > text.size()) break;
        std::string_view ch = text.substr(i, len);
        // Characters that a sheet name may not contain, and control bytes, become '_'.
        if (len == 1 && (std::string_view("[]:*?/\\").find(ch[0]) != std::string_view::npos ||
                         static_cast<unsigned char>(ch[0]) < 0x20))
            ch = "_";
        out += ch;
        units += need;
        i += len;
    }
    // Nor may it begin or end with an apostrophe.
    if (!out.empty() && out.front() == '\'') out.front() = '_';
    if (!out.empty() && out.back() == '\'') out.back() = '_';
    return out;
}

bool exportXlsx(const GridRows& rows, const std::vector<ExportColumn>& columns,
                const std::string& path, const ExportProgress& progress, const XlsxSheets& sheets) {
    // libxlsxwriter writes numbers, widths and margins with printf.
    const platform::CNumericScope numbers;
    platform::FileBeside file(path);
    lxw_workbook_options options{};
    // In constant-memory mode each row goes to the file as it is written, which is why the rows
    // are written strictly in order, one sheet after another.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    Workbook book;
    book.wb = workbook_new_opt(file.path().c_str(), &options);
    if (!book.wb) throw Error("Cannot write " + path);
    const RegionalSettings& rs = rows.regionalSettings();
    // Row 0 of every sheet is the header, so a sheet holds perSheet data rows, in workbook rows 1
    // to perSheet.
    const int perSheet = std::clamp(sheets.rowsPerSheet, 1, kXlsxSheetRows);
    const std::string sheetName = xlsxSheetName(sheets.name);

    lxw_format* bold = workbook_add_format(book.wb);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(book.wb);
    format_set_num_format(date, regional::workbookFormat(rs.shortDateFormat).c_str());
    lxw_format* dateTime = workbook_add_format(book.wb);
    format_set_num_format(dateTime, (regional::workbookFormat(rs.shortDateFormat) + " " +
                                     regional::workbookFormat(rs.longTimeFormat))
                                        .c_str());
    lxw_format* time = workbook_add_format(book.wb);
    format_set_num_format(time, regional::workbookFormat(rs.longTimeFormat).c_str());
    lxw_format* money = workbook_add_format(book.wb);
    format_set_num_format(money, "0.00");

    // Per column: its kind, field and, for numbers with a fixed scale, their decimals.
    struct Out {
        int field;
        CellKind kind;
        lxw_format* number = nullptr;
    };
    std::vector<Out> out;
    const pg::Columns& r = rows.columns();
    for (std::size_t c = 0; c < columns.size(); ++c) {
        Out o{rows.fieldOf(columns[c].column), rows.kindOf(columns[c].column)};
        if (o.kind == CellKind::Number && o.field >= 0 &&
            r.columnType(o.field) == pg::oid::Numeric && r.columnModifier(o.field) >= 4) {
            // A PostgreSQL numeric modifier is ((precision << 16) | scale) + 4; numeric(10,2)
            // gives a scale of 2 and the format "0.00".
            const int scale = (r.columnModifier(o.field) - 4) & 0xffff;
            if (scale > 0) {
                o.number = workbook_add_format(book.wb);
                format_set_num_format(
                    o.number, ("0." + std::string(static_cast<std::size_t>(scale), '0')).c_str());
            }
        }
        // Currency always takes the two-decimal format, even when its numeric column has another
        // scale.
        if (o.kind == CellKind::Currency) o.number = money;
        out.push_back(o);
    }

    // A sheet with the header row and the columns' widths; the first one even without rows.
    lxw_worksheet* ws = nullptr;
    int sheetCount = 0;
    auto addSheet = [&] {
        ++sheetCount;
        std::string name = sheetName;
        // Sheets after the first are named "name (2)", "name (3)" and so on; an empty name passes
        // null, which leaves the sheet's name to the library.
        if (!name.empty() && sheetCount > 1) name += " (" + std::to_string(sheetCount) + ")";
        ws = workbook_add_worksheet(book.wb, name.empty() ? nullptr : name.c_str());
        if (!ws) throw Error(xlsxError(path, LXW_ERROR_PARAMETER_VALIDATION));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            worksheet_set_column(ws, col, col, columns[c].width, nullptr);
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
            worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), columns[c].caption.c_str(),
                                   bold);
        worksheet_freeze_panes(ws, 1, 0);
    };
    addSheet();

    const int total = rows.rowCount();
    std::string shown;
    for (int p = 0, inSheet = 0; p < total; ++p, ++inSheet) {
        if (progress && p % kProgressEvery == 0 && !progress(p, total)) return false;
        // With perSheet 3, row p = 3 opens the second sheet and goes to its workbook row 1.
        if (inSheet == perSheet) {
            addSheet();
            inSheet = 0;
        }
        const int row = rows.rowAt(p);
        const auto xr = static_cast<lxw_row_t>(inSheet + 1);
        for (std::size_t c = 0; c < out.size(); ++c) {
            const Out& o = out[c];
            // A null value, or a column the result lacks, leaves the cell empty.
            if (o.field < 0 || r.isNull(row, o.field)) continue;
            const auto xc = static_cast<lxw_col_t>(c);
            // libpq ends every value with a zero byte.
            const std::string_view v = r.value(row, o.field);
            lxw_error e = LXW_NO_ERROR;
            lxw_datetime dt{};
            double d = 0;
            bool written = true;
            switch (o.kind) {
                case CellKind::Text:
                case CellKind::Plain:
                    e = worksheet_write_string(ws, xr, xc, v.data(), nullptr);
                    break;
                case CellKind::Check:
                    // Only "t" is written as true; every other value is written as false.
                    e = worksheet_write_boolean(ws, xr, xc, v == "t", nullptr);
                    break;
                case CellKind::Date:
                    written = workbookDate(v, dt);
                    if (written) e = worksheet_write_datetime(ws, xr, xc, &dt, date);
                    break;
                case CellKind::DateTime:
                    written =
                        workbookDate(v, dt) && v.size() >= 19 && workbookTime(v.substr(11), dt);
                    if (written) {
                        // A date-time at exactly midnight gets the date-only format.
                        const bool midnight = dt.hour == 0 && dt.min == 0 && dt.sec == 0;
                        e = worksheet_write_datetime(ws, xr, xc, &dt, midnight ? date : dateTime);
                    }
                    break;
                case CellKind::Time:
                    written = workbookTime(v, dt);
                    if (written) e = worksheet_write_datetime(ws, xr, xc, &dt, time);
                    break;
                case CellKind::Number:
                    written = exactNumber(v, d);
                    if (written) e = worksheet_write_number(ws, xr, xc, d, o.number);
                    break;
                case CellKind::Currency:
                    // Unlike Number, Currency has no limit on its digits; only a value parseNumber
                    // rejects falls back to text.
                    written = parseNumber(v, d);
                    if (written) e = worksheet_write_number(ws, xr, xc, d, o.number);
                    break;
                case CellKind::Blob:
                    written = false;
                    break;
            }
            // Values a workbook cannot hold as such (years before 1900, infinities, more
            // digits than a number keeps) go as the text the grid shows.
            if (!written) {
                shown = formatCell(o.kind, v, rs);
                e = worksheet_write_string(ws, xr, xc, shown.c_str(), nullptr);
            }
            if (e != LXW_NO_ERROR) throw Error(xlsxError(path, e));
        }
    }
    // The last progress call can still cancel the export; returning here leaves the workbook to
    // the guard, which frees it without closing it.
    if (progress && !progress(total, total)) return false;
    lxw_workbook* wb = book.wb;
    book.wb = nullptr;  // closing frees it, whatever the outcome
    if (lxw_error e = workbook_close(wb); e != LXW_NO_ERROR) throw Error(xlsxError(path, e));
    file.commit();
    return true;
}

bool exportCsv(const GridRows& rows, const std::vector<ExportColumn>& columns,
               const std::string& path, const ExportProgress& progress) {
    platform::FileBeside file(path);
    // The file is closed through fclose on every way out, including the exceptions thrown while
    // writing.
    std::unique_ptr<FILE, int (*)(FILE*)> f(platform::openFile(file.path(), "wb"), std::fclose);
    if (!f) throw Error("Cannot write " + path + ": " + std::strerror(errno));
    const RegionalSettings& rs = rows.regionalSettings();
    // When the decimal separator is a comma, ';' separates the fields so that a number such as
    // "1,5" stays in one field.
    const char sep = rs.decimalSeparator == "," ? ';' : ',';
    // The buffer starts with the UTF-8 byte order mark.
    std::string buf = "\xEF\xBB\xBF";
    buf.reserve(1 << 20);
    // A value that contains the separator, a quote, CR or LF is put in quotes, and each quote
    // inside is doubled: a"b becomes "a""b".
    const std::string special{sep, '"', '\r', '\n'};
    auto field = [&](std::string_view v) {
        if (v.find_first_of(special) == std::string_view::npos) {
            buf += v;
            return;
        }
        buf += '"';
        for (char c : v) {
            if (c == '"') buf += '"';
            buf += c;
        }
        buf += '"';
    };
    auto flush = [&] {
        if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f.get()) != buf.size())
            throw Error("Cannot write " + path + ": " + std::strerror(errno));
        buf.clear();
    };
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c) buf += sep;
        field(columns[c].caption);
    }
    buf += "\r\n";
    std::vector<std::pair<int, CellKind>> out;
    for (const ExportColumn& c : columns)
        out.emplace_back(rows.fieldOf(c.column), rows.kindOf(c.column));
    const pg::Columns& r = rows.columns();
    const int total = rows.rowCount();
    for (int p = 0; p < total; ++p) {
        if (progress && p % kProgressEvery == 0 && !progress(p, total)) return false;
        const int row = rows.rowAt(p);
        for (std::size_t c = 0; c < out.size(); ++c) {
            if (c) buf += sep;
            const auto [fieldIndex, kind] = out[c];
            // A null value, or a missing column, leaves an empty field between its separators.
            if (fieldIndex < 0 || r.isNull(row, fieldIndex)) continue;
            const std::string_view v = r.value(row, fieldIndex);
            // Text is written as stored; other kinds are written as formatCell renders them.
            if (kind == CellKind::Text || kind == CellKind::Plain)
                field(v);
            else
                field(formatCell(kind, v, rs));
        }
        buf += "\r\n";
        // The buffer goes to the file each time it reaches 1 MiB, so memory does not grow with the
        // number of rows.
        if (buf.size() >= (1u << 20)) flush();
    }
    if (progress && !progress(total, total)) return false;
    flush();
    // fflush and ferror catch write errors still held in the stdio buffer before the file is
    // committed.
    if (std::fflush(f.get()) != 0 || std::ferror(f.get()))
        throw Error("Cannot write " + path + ": " + std::strerror(errno));
    // The file is closed before commit() is called.
    f.reset();
    file.commit();
    return true;
}

}  // namespace vantrel::grid

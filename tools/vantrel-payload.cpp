// vantrel-payload [--shown] [--decimal-separator C] [--thousand-separator C]
//                 [--short-date FORMAT] [--long-time FORMAT] FILE
// Prints the JSON payload that "Importa" sends for the active sheet of FILE, or with --shown
// the active sheet as the spreadsheet view shows it.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "common/Error.h"
#include "serial/payload/ImportPayload.h"
#include "serial/workbook/CellDisplay.h"
#include "serial/workbook/Workbook.h"
#include "tools/LocaleFormats.h"

namespace {

int usage() {
    std::fputs(
        "usage: vantrel-payload [--shown] [--decimal-separator C] [--thousand-separator C] "
        "[--short-date FORMAT] [--long-time FORMAT] FILE\n"
        "FORMAT uses the letters d dd M MM yy yyyy H HH h hh m mm s ss AP ap.\n"
        "--shown prints the active sheet as the view shows it, a line a row and a tab between\n"
        "cells, each number written by its format and fitted to its column's stored width\n"
        "(measured in digits of the default font, 7 pixels, and 3 pixels for narrow\n"
        "punctuation); texts are printed whole.\n",
        stderr);
    return 2;
}

// The width of a digit of the default font in pixels, the unit of the file's column widths,
// and the margins a cell keeps on either side of its text and for its grid line.
constexpr double kDigitPixels = 7.0;
constexpr int kCellMargins = 5;

// The width of UTF-8 text in the default font's pixels, approximately: a digit and most
// characters take a digit's width, the narrow punctuation and the space 3 pixels.
int measure(std::string_view text) {
    int width = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;
        const bool narrow = c == '.' || c == ',' || c == ':' || c == ';' || c == '\'' || c == '!' ||
                            c == '|' || c == ' ' || c == 'i' || c == 'l';
        width += narrow ? 3 : static_cast<int>(kDigitPixels);
    }
    return width;
}

// The active sheet as the view shows it at the stored column widths.
bool printShown(const vantrel::workbook::Workbook& book, const vantrel::RegionalSettings& rs) {
    using vantrel::workbook::CellDisplay;
    const int sheet = book.activeSheet();
    const int rows = book.rowCount(sheet), columns = book.columnCount(sheet);
    std::vector<int> widths;  // pixels inside each column's margins
    for (int c = 0; c < columns; ++c) {
        const auto stored = book.columnWidth(sheet, c);
        // A col element's width counts the margins; the default width counts characters.
        const double characters = stored ? *stored : book.defaultColumnWidth(sheet);
        int pixels = static_cast<int>((256.0 * characters + std::trunc(128.0 / kDigitPixels)) /
                                      256.0 * kDigitPixels);
        if (!stored) pixels += kCellMargins;
        // A number may take the cell's margins before it gives way; the grid line stays.
        widths.push_back(std::max(pixels - 1, 0));
    }
    std::string line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c) line += '\t';
            line += CellDisplay::fitted(CellDisplay::of(book, sheet, r, c, rs), widths[c], measure,
                                        rs.decimalSeparator);
        }
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    vantrel::RegionalSettings rs = vantrel::LocaleFormats::fromCurrentLocale();
    // Only the regional formats come from the locale; numbers are read and written in C's form.
    std::setlocale(LC_NUMERIC, "C");
    std::string file;
    bool shown = false, groupGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--shown") {
            shown = true;
        } else if (arg == "--decimal-separator") {
            if (!value(rs.decimalSeparator)) return usage();
        } else if (arg == "--thousand-separator") {
            if (!value(rs.thousandSeparator)) return usage();
            groupGiven = true;
        } else if (arg == "--short-date") {
            if (!value(rs.shortDateFormat)) return usage();
        } else if (arg == "--long-time") {
            if (!value(rs.longTimeFormat)) return usage();
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            return usage();
        } else {
            if (arg == "--") {
                if (i + 1 >= argc) return usage();
                arg = argv[++i];
            }
            if (!file.empty()) return usage();
            file = arg;
        }
    }
    if (file.empty()) return usage();
    // Thousands grouped with the decimal separator could not be read: the other one of "."
    // and "," groups them unless one is given.
    if (!groupGiven && rs.thousandSeparator == rs.decimalSeparator)
        rs.thousandSeparator = rs.decimalSeparator == "," ? "." : ",";
    try {
        vantrel::workbook::Workbook book = vantrel::workbook::Workbook::load(file);
        if (shown) {
            if (!printShown(book, rs) || std::fflush(stdout) != 0) {
                std::perror("vantrel-payload");
                return 1;
            }
            return 0;
        }
        // Written out in pieces as it is built: a million-row payload is never held whole.
        bool written = true;
        vantrel::ImportPayload::write(
            book, book.activeSheet(), rs, [&written](std::string_view piece) {
                if (written && std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
                    written = false;
            });
        if (!written || std::fflush(stdout) != 0) {
            std::perror("vantrel-payload");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

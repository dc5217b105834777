// vantrel-payload [--decimal-separator C] [--short-date FORMAT] [--long-time FORMAT] FILE
// Prints the JSON payload that "Importa" sends for the active sheet of FILE.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "common/Error.h"
#include "serial/payload/ImportPayload.h"
#include "serial/workbook/Workbook.h"
#include "tools/LocaleFormats.h"

namespace {

int usage() {
    std::fputs(
        "usage: vantrel-payload [--decimal-separator C] [--short-date FORMAT] "
        "[--long-time FORMAT] FILE\n"
        "FORMAT uses the letters d dd M MM yy yyyy H HH h hh m mm s ss AP ap.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    vantrel::RegionalSettings rs = vantrel::LocaleFormats::fromCurrentLocale();
    // Only the regional formats come from the locale; numbers are read and written in C's form.
    std::setlocale(LC_NUMERIC, "C");
    std::string file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--decimal-separator") {
            if (!value(rs.decimalSeparator)) return usage();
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
    try {
        vantrel::workbook::Workbook book = vantrel::workbook::Workbook::load(file);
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

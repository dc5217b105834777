/*
 * Converts a strftime format into RegionalSettings pattern letters in one left-to-right scan.
 * Ordinary characters are copied as they are, and each % conversion is replaced by its letters.
 * Conversions without a match add nothing, and trailing spaces are trimmed once the scan ends.
 */
#include "tools/LocaleFormats.h"

namespace vantrel {

std::string LocaleFormats::fromStrftime(std::string_view f) {
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone % at the very end stops the scan and adds nothing.
        if (++i >= f.size()) break;
        // Flags and field widths of GNU strftime (%-d, %_H, %0e, %E, %O) change little here.
        while (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' ||
                                f[i] == '#' || f[i] == 'E' || f[i] == 'O'))
            ++i;
        // Flags at the end of the format with no conversion letter after them are dropped.
        if (i >= f.size()) break;
        switch (f[i]) {
            case 'd':
                out += "dd";
                break;
            // %e is the day without a leading zero, so it maps to the single letter d.
            case 'e':
                out += "d";
                break;
            case 'm':
                out += "MM";
                break;
            case 'y':
                out += "yy";
                break;
            case 'Y':
            case 'G':
                out += "yyyy";
                break;
            case 'H':
                out += "HH";
                break;
            case 'k':
                out += "H";
                break;
            case 'I':
                out += "hh";
                break;
            case 'l':
                out += "h";
                break;
            case 'M':
                out += "mm";
                break;
            case 'S':
                out += "ss";
                break;
            case 'p':
                out += "AP";
                break;
            case 'P':
                out += "ap";
                break;
            // Composite conversions expand in place, so "%D %T" becomes "MM/dd/yy HH:mm:ss".
            case 'D':
                out += "MM/dd/yy";
                break;
            case 'F':
                out += "yyyy-MM-dd";
                break;
            case 'T':
                out += "HH:mm:ss";
                break;
            case 'R':
                out += "HH:mm";
                break;
            case 'r':
                out += "hh:mm:ss AP";
                break;
            case 'n':
            case 't':
                out += ' ';
                break;
            case '%':
                out += '%';
                break;
            // For example, "%H:%M %Z" first builds "HH:mm " and then loses the space, giving
            // "HH:mm".
            case 'Z':
            case 'z':
                // No time-zone part: drop it with the space before it.
                while (!out.empty() && out.back() == ' ') out.pop_back();
                break;
            // Other conversions such as %a add nothing, so a space next to them can stay in the
            // middle of the result.
            default:
                break;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // The result can be empty, as with "%Z" alone.
    return out;
}

}  // namespace vantrel

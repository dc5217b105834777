#include "serial/workbook/NumberFormatClassifier.h"

#include <vector>

namespace vantrel::workbook {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view s, std::size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(s[i + k]) != lower(word[k])) return false;
    return true;
}

}  // namespace

std::string_view NumberFormatClassifier::builtinCode(int id) {
    // The codes of the built-in formats, in the forms the spreadsheet programs write out.
    // 14 and 22 stand for the regional short date (and time), which the cell text writes.
    static const std::string_view codes[50] = {
        "General",
        "0",
        "0.00",
        "#,##0",
        "#,##0.00",
        "\"$\"#,##0_);\\(\"$\"#,##0\\)",
        "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)",
        "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)",
        "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)",
        "0%",
        "0.00%",
        "0.00E+00",
        "# ?/?",
        "# ?\?/?\?",  // \? keeps "??/" from being read as a trigraph
        "mm-dd-yy",
        "d-mmm-yy",
        "d-mmm",
        "mmm-yy",
        "h:mm AM/PM",
        "h:mm:ss AM/PM",
        "h:mm",
        "h:mm:ss",
        "m/d/yy h:mm",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "General",
        "#,##0 ;(#,##0)",
        "#,##0 ;[Red](#,##0)",
        "#,##0.00;(#,##0.00)",
        "#,##0.00;[Red](#,##0.00)",
        "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
        "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
        "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"?\?_);_(@_)",
        "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"?\?_);_(@_)",
        "mm:ss",
        "[h]:mm:ss",
        "mm:ss.0",
        "##0.0E+0",
        "@"};
    return id >= 0 && id < 50 ? codes[id] : std::string_view("General");
}

NumberClass NumberFormatClassifier::builtin(int id) {
    if ((id >= 14 && id <= 17) || id == 22) return NumberClass::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return NumberClass::TimeOnly;
    return NumberClass::General;
}

NumberClass NumberFormatClassifier::classify(std::string_view code) {
    // Tokens: y d m h s (letter runs), 'T' for other time parts (elapsed, AM/PM).
    std::vector<char> tokens;
    std::size_t i = 0;
    while (i < code.size()) {
        char c = code[i];
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            i = end == std::string_view::npos ? code.size() : end + 1;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            i += 2;
            continue;
        }
        if (c == '[') {
            std::size_t end = code.find(']', i + 1);
            std::string_view inside =
                code.substr(i + 1, (end == std::string_view::npos ? code.size() : end) - i - 1);
            bool elapsed = !inside.empty();
            for (char e : inside) {
                char l = lower(e);
                if (l != 'h' && l != 'm' && l != 's') elapsed = false;
            }
            if (elapsed) tokens.push_back(lower(inside[0]) == 'm' ? 'M' : 'T');
            i = end == std::string_view::npos ? code.size() : end + 1;
            continue;
        }
        if (startsWithNoCase(code, i, "General")) {
            i += 7;
            continue;
        }
        if (startsWithNoCase(code, i, "AM/PM")) {
            tokens.push_back('T');
            i += 5;
            continue;
        }
        if (startsWithNoCase(code, i, "A/P")) {
            tokens.push_back('T');
            i += 3;
            continue;
        }
        char l = lower(c);
        if (l == 'y' || l == 'd' || l == 'm' || l == 'h' || l == 's') {
            while (i < code.size() && lower(code[i]) == l) ++i;
            tokens.push_back(l);
            continue;
        }
        ++i;
    }
    bool date = false, time = false;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        char t = tokens[k];
        if (t == 'y' || t == 'd') {
            date = true;
        } else if (t == 'h' || t == 's' || t == 'T' || t == 'M') {
            time = true;
        } else if (t == 'm') {
            // Minutes right after an hour part or right before a seconds part, else a month.
            bool afterHour = k > 0 && (tokens[k - 1] == 'h' || tokens[k - 1] == 'T');
            bool beforeSecond = k + 1 < tokens.size() && tokens[k + 1] == 's';
            if (afterHour || beforeSecond)
                time = true;
            else
                date = true;
        }
    }
    if (date) return NumberClass::Date;
    if (time) return NumberClass::TimeOnly;
    return NumberClass::General;
}

}  // namespace vantrel::workbook

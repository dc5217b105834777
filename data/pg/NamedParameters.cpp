#include "data/pg/NamedParameters.h"

#include <algorithm>
#include <cctype>

namespace vantrel::pg {
namespace {

bool isIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool isIdentChar(char c) { return isIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Index just past a quoted run that starts at sql[i] == quote; '' (or "") inside continues it.
// With backslashEscapes, a backslash takes the next character as it stands.
std::size_t skipQuoted(std::string_view sql, std::size_t i, char quote, bool backslashEscapes) {
    for (++i; i < sql.size(); ++i) {
        if (backslashEscapes && sql[i] == '\\') {
            ++i;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return sql.size();
}

// Index just past a $tag$...$tag$ body starting at sql[i] == '$', or i when it is not one.
std::size_t skipDollarQuoted(std::string_view sql, std::size_t i) {
    std::size_t j = i + 1;
    while (j < sql.size() && isIdentChar(sql[j]) &&
           !(j == i + 1 && std::isdigit(static_cast<unsigned char>(sql[j]))))
        ++j;
    if (j >= sql.size() || sql[j] != '$') return i;
    std::string_view tag = sql.substr(i, j - i + 1);
    std::size_t end = sql.find(tag, j + 1);
    return end == std::string_view::npos ? sql.size() : end + tag.size();
}

std::size_t skipBlockComment(std::string_view sql, std::size_t i) {
    int depth = 0;
    while (i < sql.size()) {
        if (sql.compare(i, 2, "/*") == 0) {
            ++depth;
            i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
            i += 2;
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return sql.size();
}

}  // namespace

bool sameParameterName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

NamedParameters parseNamedParameters(std::string_view sql) {
    NamedParameters out;
    out.sql.reserve(sql.size() + 8);
    std::size_t i = 0, copied = 0;
    auto copyTo = [&](std::size_t end) {
        out.sql.append(sql.substr(copied, end - copied));
        copied = end;
    };
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'') {
            bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !isIdentChar(sql[i - 2]));
            i = skipQuoted(sql, i, '\'', escapes);
        } else if (c == '"') {
            i = skipQuoted(sql, i, '"', false);
        } else if (c == '$' && (i == 0 || !isIdentChar(sql[i - 1]))) {
            std::size_t end = skipDollarQuoted(sql, i);
            i = end == i ? i + 1 : end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            i = skipBlockComment(sql, i);
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && isIdentStart(sql[i + 1])) {
            std::size_t end = i + 1;
            while (end < sql.size() && isIdentChar(sql[end])) ++end;
            std::string_view name = sql.substr(i + 1, end - i - 1);
            auto found =
                std::find_if(out.names.begin(), out.names.end(),
                             [&](const std::string& n) { return sameParameterName(n, name); });
            std::size_t number = found - out.names.begin() + 1;
            if (found == out.names.end()) out.names.emplace_back(name);
            copyTo(i);
            out.sql += '$';
            out.sql += std::to_string(number);
            copied = i = end;
        } else {
            ++i;
        }
    }
    copyTo(sql.size());
    return out;
}

}  // namespace vantrel::pg

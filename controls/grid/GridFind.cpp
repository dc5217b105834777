#include "controls/grid/GridFind.h"

#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/RegionalFormat.h"

namespace vantrel::grid {

namespace {

// The characters a date, time or number column can show, folded: digits, signs, separators,
// the literal characters of the date and time patterns (their letters stand for digits), the
// AM/PM words and the words of special values.
QString shownAlphabet(CellKind kind, const RegionalSettings& rs) {
    QString s = QStringLiteral("0123456789-+.,: eE");
    s += QString::fromStdString(rs.decimalSeparator);
    if (kind == CellKind::Number || kind == CellKind::Currency) s += QStringLiteral("NaNInfinity");
    if (kind == CellKind::Date || kind == CellKind::DateTime || kind == CellKind::Time) {
        for (QChar c : QString::fromStdString(rs.shortDateFormat + rs.longTimeFormat))
            if (!QStringLiteral("dMyHhmsAPap").contains(c)) s += c;
        s += QString::fromStdString(rs.amText + rs.pmText);
        s += QStringLiteral("infinity BC");
    }
    return s.toCaseFolded();
}

}  // namespace

GridFinder::GridFinder(const GridRows& rows, std::vector<int> columns, const QString& text,
                       Mode mode)
    : rows_(&rows), columns_(std::move(columns)), text_(text), mode_(mode) {
    if (text_.empty()) return;
    const RegionalSettings& rs = rows.regionalSettings();
    for (int column : columns_) {
        Column c;
        c.column = column;
        c.field = rows.fieldOf(column);
        c.kind = rows.kindOf(column);
        if (c.field < 0) continue;  // all null: nothing shown
        c.raw = c.kind == CellKind::Text || c.kind == CellKind::Plain;
        if (c.kind == CellKind::Check) {
            auto test = [&](const std::string& word) {
                return mode_ == Mode::Prefix ? text_.prefixOf(word) : text_.in(word);
            };
            c.trueMatches = test(rs.trueText);
            c.falseMatches = test(rs.falseText);
            if (!c.trueMatches && !c.falseMatches) continue;
        } else if (c.kind == CellKind::Blob) {
            if (!(mode_ == Mode::Prefix ? text_.prefixOf(std::string_view("(BLOB)"))
                                        : text_.in(std::string_view("(BLOB)"))))
                continue;
        } else if (c.raw) {
            // A letter the column's values never hold (in either case) rules the column out; a
            // column with other than ASCII may hold letters that fold to anything.
            const std::array<uint64_t, 4>* known = rows.bytesOf(c.field);
            const std::array<uint64_t, 4> all = {~0ull, ~0ull, ~0ull, ~0ull};
            const std::array<uint64_t, 4>& bytes = known ? *known : all;
            auto has = [&](unsigned b) { return (bytes[b >> 6] >> (b & 63)) & 1; };
            const bool wide = bytes[2] || bytes[3];
            bool possible = true;
            for (QChar ch : text_.folded()) {
                const unsigned u = ch.unicode();
                if (u >= 0x80)
                    possible = possible && wide;
                else
                    possible =
                        possible && (wide || has(u) || has(QChar(u).toUpper().unicode() & 0x7f));
            }
            // So does a pair of letters that never stand one after the other.
            const std::vector<uint64_t>* pairs = rows.pairsOf(c.field);
            const QString& folded = text_.folded();
            for (qsizetype i = 1; possible && pairs && !wide && i < folded.size(); ++i) {
                const unsigned a = folded[i - 1].unicode(), b = folded[i].unicode();
                if (a >= 0x80 || b >= 0x80) break;
                const unsigned as[] = {a, QChar(a).toUpper().unicode() & 0x7fu};
                const unsigned bs[] = {b, QChar(b).toUpper().unicode() & 0x7fu};
                bool any = false;
                for (unsigned x : as)
                    for (unsigned y : bs) {
                        const unsigned pair = x << 8 | y;
                        any = any || ((*pairs)[pair >> 6] >> (pair & 63) & 1);
                    }
                possible = any;
            }
            if (!possible) continue;
        } else {
            const QString alphabet = shownAlphabet(c.kind, rs);
            bool possible = true;
            for (QChar ch : text_.folded())
                if (!alphabet.contains(ch)) possible = false;
            if (!possible) continue;
        }
        searched_.push_back(c);
    }
}

bool GridFinder::matches(const Column& c, int row) const {
    const pg::Columns& r = rows_->columns();
    if (c.raw) {
        // A text is never empty where it matches, and null reads as the empty text.
        const std::string_view v = r.value(row, c.field);
        return mode_ == Mode::Prefix ? text_.prefixOf(v) : text_.in(v);
    }
    if (r.isNull(row, c.field)) return false;
    const std::string_view v = r.value(row, c.field);
    if (c.kind == CellKind::Check) return v == "t" ? c.trueMatches : c.falseMatches;
    if (c.kind == CellKind::Blob) return true;
    if (c.kind == CellKind::Date) return dateMatches(v);
    const std::string shown = formatCell(c.kind, v, rows_->regionalSettings());
    return mode_ == Mode::Prefix ? text_.prefixOf(shown) : text_.in(shown);
}

bool GridFinder::dateMatches(std::string_view raw) const {
    constexpr int kDays = 146097;  // four hundred years from 1900-01-01
    auto shownMatches = [&] {
        const std::string shown = formatCell(CellKind::Date, raw, rows_->regionalSettings());
        return mode_ == Mode::Prefix ? text_.prefixOf(shown) : text_.in(shown);
    };
    int y, m, d;
    if (raw.size() != 10 || raw[4] != '-' || raw[7] != '-' || !digitsAt(raw, 0, 4, y) ||
        !digitsAt(raw, 5, 2, m) || !digitsAt(raw, 8, 2, d))
        return shownMatches();
    if (y < 1900 || y >= 2300 || m < 1 || m > 12 || d < 1 || d > 31) return shownMatches();
    // Days from 1900-01-01.
    constexpr long long kFirst1900 = regional::daysFromCivil(1900, 1, 1);
    const int day = static_cast<int>(regional::daysFromCivil(y, m, d) - kFirst1900);
    if (day < 0 || day >= kDays) return shownMatches();
    if (dayMatches_.empty()) dayMatches_.assign(kDays, -1);
    int8_t& known = dayMatches_[static_cast<std::size_t>(day)];
    if (known < 0) known = shownMatches() ? 1 : 0;
    return known == 1;
}

bool GridFinder::cellMatches(int row, int column) const {
    for (const Column& c : searched_)
        if (c.column == column) return matches(c, row);
    return false;
}

bool GridFinder::rowMatches(int row) const {
    for (const Column& c : searched_)
        if (matches(c, row)) return true;
    return false;
}

int GridFinder::firstMatch(int row) const {
    for (const Column& c : searched_)
        if (matches(c, row)) return c.column;
    return -1;
}

int GridFinder::find(int from, bool backward, bool wrap) const {
    const int n = rows_->rowCount();
    if (searched_.empty() || n == 0) return -1;
    from = std::clamp(from, 0, n - 1);
    const int steps = wrap ? n : (backward ? from + 1 : n - from);
    for (int k = 0, p = from; k < steps; ++k) {
        if (rowMatches(rows_->rowAt(p))) return p;
        p = backward ? (p == 0 ? n - 1 : p - 1) : (p + 1 == n ? 0 : p + 1);
    }
    return -1;
}

int GridFinder::findAmong(const std::vector<uint64_t>& among, int from) const {
    if (searched_.empty() || from < 0) return -1;
    for (std::size_t w = static_cast<std::size_t>(from) >> 6; w < among.size(); ++w) {
        uint64_t bits = among[w];
        if (w == (static_cast<std::size_t>(from) >> 6)) bits &= ~uint64_t(0) << (from & 63);
        while (bits) {
            const int p = static_cast<int>(w * 64) + std::countr_zero(bits);
            bits &= bits - 1;
            if (rowMatches(rows_->rowAt(p))) return p;
        }
    }
    return -1;
}

std::vector<uint64_t> GridFinder::matches(int& count, const std::vector<uint64_t>* among) const {
    const int n = rows_->rowCount();
    std::vector<uint64_t> bits((static_cast<std::size_t>(n) + 63) / 64, 0);
    count = 0;
    if (searched_.empty()) return bits;
    if (among) {
        for (std::size_t w = 0; w < among->size() && w < bits.size(); ++w)
            for (uint64_t b = (*among)[w]; b; b &= b - 1) {
                const int p = static_cast<int>(w * 64) + std::countr_zero(b);
                if (rowMatches(rows_->rowAt(p))) {
                    bits[w] |= uint64_t(1) << (p & 63);
                    ++count;
                }
            }
        return bits;
    }
    for (int p = 0; p < n; ++p)
        if (rowMatches(rows_->rowAt(p))) {
            bits[static_cast<std::size_t>(p) >> 6] |= uint64_t(1) << (p & 63);
            ++count;
        }
    return bits;
}

int rankOf(const std::vector<uint64_t>& bits, int position) {
    if (position < 0) return 0;
    const std::size_t word = static_cast<std::size_t>(position) >> 6;
    int rank = 0;
    for (std::size_t w = 0; w < word && w < bits.size(); ++w) rank += std::popcount(bits[w]);
    if (word < bits.size()) {
        const int bit = position & 63;
        const uint64_t mask = bit == 63 ? ~uint64_t(0) : ((uint64_t(1) << (bit + 1)) - 1);
        rank += std::popcount(bits[word] & mask);
    }
    return rank;
}

}  // namespace vantrel::grid

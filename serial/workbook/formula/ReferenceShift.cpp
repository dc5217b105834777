#include "serial/workbook/formula/ReferenceShift.h"

#include <algorithm>
#include <vector>

#include "serial/workbook/formula/Parser.h"

namespace vantrel::workbook::formula {
namespace {

// Moves the closed range [lo, hi] of rows or columns; false when none of it is left.
bool shiftRange(int& lo, int& hi, const ReferenceShift& shift, int limit) {
    const long long at = shift.at;
    if (shift.count > 0) {
        const long long newLo = lo >= at ? lo + static_cast<long long>(shift.count) : lo;
        const long long newHi = hi >= at ? hi + static_cast<long long>(shift.count) : hi;
        if (newLo >= limit) return false;
        lo = static_cast<int>(newLo);
        hi = static_cast<int>(std::min<long long>(newHi, limit - 1));
        return true;
    }
    const long long n = -static_cast<long long>(shift.count);
    const long long end = at + n;  // one past the last deleted
    if (lo >= at && hi < end) return false;
    const long long newLo = lo < at ? lo : (lo >= end ? lo - n : at);
    const long long newHi = hi < at ? hi : (hi >= end ? hi - n : at - 1);
    lo = static_cast<int>(newLo);
    hi = static_cast<int>(newHi);
    return true;
}

int& axis(RefPart& part, bool rows) { return rows ? part.row : part.column; }

// Moves two ends of one reference together; false when the reference names nothing any more.
bool shiftEnds(RefPart& first, RefPart& last, const ReferenceShift& shift) {
    int& a = axis(first, shift.rows);
    int& b = axis(last, shift.rows);
    int lo = std::min(a, b), hi = std::max(a, b);
    if (!shiftRange(lo, hi, shift, shift.rows ? kMaxRows : kMaxColumns)) return false;
    if (a <= b) {
        a = lo, b = hi;
    } else {
        a = hi, b = lo;
    }
    return true;
}

std::string partText(const RefPart& p, bool withColumn, bool withRow) {
    std::string out;
    if (withColumn) {
        if (p.columnAbsolute) out += '$';
        out += Parser::columnName(p.column);
    }
    if (withRow) {
        if (p.rowAbsolute) out += '$';
        out += std::to_string(p.row + 1);
    }
    return out;
}

// True when only blanks and one colon stand between two references: the two ends of an area.
bool onlyColonBetween(std::string_view text, std::size_t from, std::size_t to) {
    int colons = 0;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c == ':')
            ++colons;
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return colons == 1;
}

}  // namespace

std::string shiftReferences(std::string_view text, const ReferenceShift& shift,
                            const std::function<bool(std::string_view sheet)>& changedSheet) {
    if (shift.count == 0) return std::string(text);
    std::vector<Parser::Reference> refs = Parser::references(text);
    std::string out;
    std::size_t copied = 0;
    const auto replace = [&](std::size_t begin, std::size_t end, const std::string& with) {
        out.append(text.substr(copied, begin - copied));
        out += with;
        copied = end;
    };
    for (std::size_t i = 0; i < refs.size(); ++i) {
        Parser::Reference& a = refs[i];
        RefSpec& r = a.ref;
        const bool area = r.kind == RefSpec::Kind::Cell && i + 1 < refs.size() &&
                          refs[i + 1].ref.kind == RefSpec::Kind::Cell &&
                          refs[i + 1].sheet.empty() &&
                          onlyColonBetween(text, a.end, refs[i + 1].begin);
        if (!changedSheet(a.sheet)) {
            i += area ? 1 : 0;
            continue;
        }
        if (area) {
            Parser::Reference& b = refs[++i];
            const RefPart first = r.first, last = b.ref.first;
            if (!shiftEnds(r.first, b.ref.first, shift)) {
                replace(a.begin, b.end, "#REF!");
                continue;
            }
            if (r.first.row == first.row && r.first.column == first.column &&
                b.ref.first.row == last.row && b.ref.first.column == last.column)
                continue;
            replace(a.begin, a.end, partText(r.first, true, true));
            replace(b.begin, b.end, partText(b.ref.first, true, true));
            continue;
        }
        // Whole columns do not move with rows, nor whole rows with columns.
        if ((r.kind == RefSpec::Kind::Columns && shift.rows) ||
            (r.kind == RefSpec::Kind::Rows && !shift.rows))
            continue;
        const RefSpec before = r;
        if (!shiftEnds(r.first, r.last, shift)) {
            replace(a.begin, a.end, "#REF!");
            continue;
        }
        if (r.first.row == before.first.row && r.first.column == before.first.column &&
            r.last.row == before.last.row && r.last.column == before.last.column)
            continue;
        switch (r.kind) {
            case RefSpec::Kind::Rows:
                replace(a.begin, a.end,
                        partText(r.first, false, true) + ':' + partText(r.last, false, true));
                break;
            case RefSpec::Kind::Columns:
                replace(a.begin, a.end,
                        partText(r.first, true, false) + ':' + partText(r.last, true, false));
                break;
            default:
                replace(a.begin, a.end, partText(r.first, true, true));
                break;
        }
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace vantrel::workbook::formula

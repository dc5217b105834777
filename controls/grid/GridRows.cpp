#include "controls/grid/GridRows.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/Error.h"
#include "controls/grid/CellFormat.h"
#include "controls/grid/FilterCondition.h"
#include "controls/grid/TextFold.h"

namespace vantrel::grid {

namespace {

// Sorting: each row gets a 64-bit key per level that orders like its value. Numbers map exactly
// (doubles turned into order-preserving integers); text keys hold the 8 bytes after the prefix
// all values share, so only values longer than that fall back to comparing the text itself.
// Nulls sort first. The keys of every level are read from the result while the index is still
// in the result's order, which is the order libpq laid the rows out in memory; the sort passes
// and the grouping then read the dense key arrays instead of the result. Several levels are
// sorted as stable passes from the last level to the first.
struct Keyed {
    uint64_t key;
    int32_t row;
};

uint64_t numberKey(double d) {
    if (d == 0) d = 0;  // -0 and 0 are one value
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
    return bits == 0 ? 1 : bits;  // 0 is kept for null
}

// The key of a text value: the 8 bytes after the prefix all values share. ambiguous is set when
// the key leaves bytes out, or is 0 (the key of the empty text, and of null).
uint64_t textKey(std::string_view v, std::size_t common, bool& ambiguous) {
    v.remove_prefix(std::min(common, v.size()));
    uint64_t key = 0;
    for (std::size_t b = 0; b < 8; ++b)
        key = (key << 8) | (b < v.size() ? static_cast<unsigned char>(v[b]) : 0u);
    if (v.size() > 8 || key == 0) ambiguous = true;
    return key;
}

// Shortens common to the length of the prefix v shares with first.
void sharePrefix(std::string_view first, std::string_view v, std::size_t& common) {
    std::size_t n = std::min(common, v.size()), i = 0;
    while (i < n && v[i] == first[i]) ++i;
    common = i;
}

// The keys of one level for the rows of the index, by result row.
struct LevelKeys {
    int field = -1;  // -1: a column the result lacks (all null)
    bool numeric = false;
    bool ambiguous = false;  // equal keys may hold different values: compare the values
    uint64_t rankMax = 0;    // > 0: the keys are ranks 0 .. rankMax (texts), sorted by counting
    std::vector<uint64_t> key;
};

// Integers and dates held as numbers whose values span a short range (the day of a date, a count
// of months): each value's key is its place in the range, from 1, and the rows are placed by
// counting. Returns false where the values are not held that way or spread too far.
bool rangeKeys(const std::vector<int32_t>& index, const pg::Columns& r, int field, LevelKeys& k) {
    const pg::Columns::Storage storage = r.storage(field);
    const bool date = storage == pg::Columns::Storage::Date;
    if (!date && storage != pg::Columns::Storage::Integer) return false;
    const auto valueOf = [&](int32_t row) -> int64_t {
        return date ? r.day(row, field) : r.integer(row, field);
    };
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int32_t row : index) {
        if (r.isNull(row, field)) continue;
        const int64_t v = valueOf(row);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) {  // all null
        k.field = -1;
        return true;
    }
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    if (span >= std::max<uint64_t>(uint64_t(1) << 16, 2 * static_cast<uint64_t>(r.rowCount())))
        return false;
    k.key.assign(static_cast<std::size_t>(r.rowCount()), 0);
    for (int32_t row : index)
        if (!r.isNull(row, field))
            k.key[row] = static_cast<uint64_t>(valueOf(row)) - static_cast<uint64_t>(lo) + 1;
    k.rankMax = span + 1;
    return true;
}

LevelKeys levelKeys(const std::vector<int32_t>& index, const pg::Columns& r, int field,
                    const std::vector<uint32_t>* ranks) {
    LevelKeys k;
    k.field = field;
    if (field < 0 || index.empty()) return k;
    if (ranks) {  // texts: the rank of the value in the collation's order, one key per value
        k.key.assign(static_cast<std::size_t>(r.rowCount()), 0);
        for (int32_t row : index) {
            k.key[row] = (*ranks)[row];
            k.rankMax = std::max<uint64_t>(k.rankMax, k.key[row]);
        }
        k.rankMax = std::max<uint64_t>(k.rankMax, 1);
        return k;
    }
    k.numeric = sortsAsNumber(r.columnType(field));
    if (rangeKeys(index, r, field, k)) return k;
    std::size_t common = 0;  // length of the prefix every non-null text value shares
    if (!k.numeric) {
        std::string_view first;
        bool any = false;
        common = std::string_view::npos;
        for (int32_t row : index) {
            if (r.isNull(row, field)) continue;
            std::string_view v = r.value(row, field);
            if (!any) {
                first = v;
                common = v.size();
                any = true;
                continue;
            }
            sharePrefix(first, v, common);
            if (common == 0) break;
        }
        if (!any) {  // all null
            k.field = -1;
            return k;
        }
    }
    k.key.assign(static_cast<std::size_t>(r.rowCount()), 0);
    for (int32_t row : index) {
        if (r.isNull(row, field)) continue;
        std::string_view v = r.value(row, field);
        uint64_t key = 0;
        if (k.numeric) {
            double d = 0;
            parseNumber(v, d);
            key = numberKey(d);
        } else {
            key = textKey(v, common, k.ambiguous);
        }
        k.key[row] = key;
    }
    return k;
}

void sortPass(std::vector<int32_t>& index, const pg::Columns& r, const LevelKeys& k,
              bool descending) {
    if (k.field < 0 || index.size() < 2) return;  // all null: order unchanged
    if (k.rankMax > 0) {
        // Ranks: placed by counting, in one pass, keeping the order of equal ones.
        auto slot = [&](int32_t row) { return descending ? k.rankMax - k.key[row] : k.key[row]; };
        std::vector<uint32_t> start(static_cast<std::size_t>(k.rankMax) + 2, 0);
        for (int32_t row : index) ++start[slot(row) + 1];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        std::vector<int32_t> sorted(index.size());
        for (int32_t row : index) sorted[start[slot(row)]++] = row;
        index = std::move(sorted);
        return;
    }
    std::vector<Keyed> keyed(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) keyed[i] = {k.key[index[i]], index[i]};
    const int field = k.field;
    auto tieLess = [&](int32_t a, int32_t b) {
        bool na = r.isNull(a, field), nb = r.isNull(b, field);
        if (na || nb) return na && !nb;
        return r.value(a, field) < r.value(b, field);
    };
    auto less = [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return k.ambiguous && tieLess(a.row, b.row);
    };
    if (descending)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const Keyed& a, const Keyed& b) { return less(b, a); });
    else
        std::stable_sort(keyed.begin(), keyed.end(), less);
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = keyed[i].row;
}

// Whether two rows hold the same value in a level's column (numbers by value).
bool sameValue(const pg::Columns& r, const LevelKeys& k, int32_t a, int32_t b) {
    const int field = k.field;
    if (field < 0) return true;
    if (k.key[a] != k.key[b]) return false;
    if (!k.ambiguous) return true;
    bool na = r.isNull(a, field), nb = r.isNull(b, field);
    if (na || nb) return na == nb;
    std::string_view va = r.value(a, field), vb = r.value(b, field);
    if (va == vb) return true;
    if (!k.numeric) return false;
    double da = 0, db = 0;
    parseNumber(va, da);
    parseNumber(vb, db);
    return da == db;
}

struct SvHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// One column's filter, prepared for testing many rows.
struct PreparedFilter {
    int field = -1;
    const ColumnFilter* filter = nullptr;
    std::unordered_set<std::string, SvHash, std::equal_to<>> values;
    bool hasCondition = false;
    FilterCondition condition;
};

// The distinct non-null values of a column: the first row holding each, and for every row the
// number of its value from 1 (0 for null). The values are read in the result's order through an
// open-addressing table of row numbers (a million distinct values must not mean a million
// allocations).
std::vector<int32_t> distinctRows(const pg::Columns& r, int field, std::vector<uint32_t>* idOfRow) {
    struct Slot {
        uint64_t hash = 0;
        int32_t row = -1;  // -1: empty
        uint32_t id = 0;
    };
    const int n = r.rowCount();
    std::vector<int32_t> first;
    if (idOfRow) idOfRow->assign(static_cast<std::size_t>(n), 0);
    // The table grows with the values found, kept at most half full: a column of few values
    // in many rows stays within the caches.
    std::vector<Slot> table(1024);
    std::size_t mask = table.size() - 1;
    const auto place = [&](const Slot& s) {
        std::size_t i = s.hash & mask;
        while (table[i].row >= 0) i = (i + 1) & mask;
        table[i] = s;
    };
    for (int row = 0; row < n; ++row) {
        if (r.isNull(row, field)) continue;
        const std::string_view v = r.value(row, field);
        const uint64_t h = std::hash<std::string_view>{}(v);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = table[i];
            if (slot.row < 0) {
                first.push_back(row);
                slot = {h, row, static_cast<uint32_t>(first.size())};
                if (idOfRow) (*idOfRow)[row] = slot.id;
                if (2 * first.size() > table.size()) {
                    std::vector<Slot> old(2 * table.size());
                    old.swap(table);
                    mask = table.size() - 1;
                    for (const Slot& s : old)
                        if (s.row >= 0) place(s);
                }
                break;
            }
            if (slot.hash == h && r.value(slot.row, field) == v) {
                if (idOfRow) (*idOfRow)[row] = slot.id;
                break;
            }
        }
    }
    return first;
}

// Ranks from 1 of distinct texts in the collation's order. Each text's sort key is made once;
// the keys are ordered by their 8 bytes after the prefix all share, then by the rest, then by
// the texts' bytes, so that distinct texts keep distinct ranks.
std::vector<uint32_t> rankTexts(const std::vector<std::string_view>& texts,
                                const Collation& collation) {
    const std::size_t n = texts.size();
    // Texts all of ASCII take keys from the collation's table of weights (far quicker than
    // ICU's own keys, and ordered the same); one text of anything else and all take ICU's.
    bool ascii = collation.ordersAsciiByTable();
    for (std::size_t d = 0; d < n && ascii; ++d) ascii = isAscii(texts[d]);
    std::string keys;
    std::vector<uint32_t> offset(n + 1, 0);
    for (std::size_t d = 0; d < n; ++d) {
        if (ascii)
            collation.appendAsciiKey(texts[d], keys);
        else
            collation.appendKey(texts[d], keys);
        offset[d + 1] = static_cast<uint32_t>(keys.size());
    }
    auto key = [&](std::size_t d) {
        return std::string_view(keys).substr(offset[d], offset[d + 1] - offset[d]);
    };
    std::size_t common = n ? key(0).size() : 0;
    for (std::size_t d = 1; d < n && common > 0; ++d) sharePrefix(key(0), key(d), common);
    // 16 bytes of each key after the shared prefix, compared as two numbers; the rest of the
    // key only where those agree.
    struct Keyed {
        uint64_t high, low;
        uint32_t id;
    };
    std::vector<Keyed> keyed(n);
    for (std::size_t d = 0; d < n; ++d) {
        bool unused = false;
        const std::string_view k = key(d);
        keyed[d] = {textKey(k, common, unused), textKey(k, common + 8, unused),
                    static_cast<uint32_t>(d)};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const std::string_view ka = key(a.id), kb = key(b.id);
        if (int c = ka.compare(kb); c != 0) return c < 0;
        return texts[a.id] < texts[b.id];
    });
    std::vector<uint32_t> rank(n);
    for (std::size_t i = 0; i < n; ++i) rank[keyed[i].id] = static_cast<uint32_t>(i + 1);
    return rank;
}

// Ranks of a text column's values in the collation's order, by row; 0 for null.
std::vector<uint32_t> collationRanks(const pg::Columns& r, int field, const Collation& collation) {
    const int rows = r.rowCount();
    std::vector<uint32_t> rank(static_cast<std::size_t>(rows), 0);
    // A dictionary-encoded column: its distinct values are known, each row's by its number.
    if (r.storage(field) == pg::Columns::Storage::Dictionary) {
        const int n = r.codeCount(field);
        std::vector<std::string_view> texts(static_cast<std::size_t>(n));
        for (int code = 1; code <= n; ++code) texts[code - 1u] = r.codeValue(field, code);
        std::vector<uint32_t> rankOfCode = rankTexts(texts, collation);
        rankOfCode.insert(rankOfCode.begin(), 0);  // null
        for (int row = 0; row < rows; ++row) rank[row] = rankOfCode[r.code(row, field)];
        return rank;
    }
    // A column the rows already come in order of (the query's own order): the ranks follow the
    // rows, and no sort key is needed. Found out by comparing neighbours, which stops at the
    // first pair out of order; ASCII texts are compared by the collation's table.
    {
        const bool table = collation.ordersAsciiByTable();
        uint32_t current = 0;
        std::string_view previous;
        bool previousAscii = false;
        bool inOrder = true;
        for (int row = 0; row < rows && inOrder; ++row) {
            if (r.isNull(row, field)) continue;
            const std::string_view v = r.value(row, field);
            const bool ascii = table && isAscii(v);
            if (current > 0) {
                const int c = ascii && previousAscii ? collation.compareAscii(previous, v)
                                                     : collation.compare(previous, v);
                if (c > 0 || (c == 0 && previous > v))
                    inOrder = false;
                else if (c < 0 || previous != v)
                    ++current;
            } else {
                current = 1;
            }
            rank[static_cast<std::size_t>(row)] = current;
            previous = v;
            previousAscii = ascii;
        }
        if (inOrder) return rank;
    }
    const std::vector<int32_t> first = distinctRows(r, field, &rank);
    std::vector<std::string_view> texts(first.size());
    for (std::size_t d = 0; d < first.size(); ++d) texts[d] = r.value(first[d], field);
    std::vector<uint32_t> rankOfId = rankTexts(texts, collation);
    rankOfId.insert(rankOfId.begin(), 0);  // null
    for (uint32_t& v : rank) v = rankOfId[v];
    return rank;
}

}  // namespace

int GridRows::fieldOf(int column) const {
    return column >= 0 && column < columnCount() ? fieldOf_[column] : -1;
}

bool GridRows::isNull(int row, int column) const {
    int f = fieldOf(column);
    return f < 0 || columns_->isNull(row, f);
}

std::string_view GridRows::value(int row, int column) const {
    int f = fieldOf(column);
    return f < 0 ? std::string_view() : columns_->value(row, f);
}

CellKind GridRows::kindOf(int column) const {
    int f = fieldOf(column);
    return f < 0 ? CellKind::Plain : cellKindFor(columns_->columnType(f));
}

void GridRows::setRegionalSettings(const RegionalSettings& settings) {
    const bool newCollation = settings.collation != settings_.collation;
    settings_ = settings;
    if (newCollation) {
        collation_ = std::make_unique<Collation>(settings.collation);
        ranks_.clear();
    }
    // Conditions are read in the new format; a condition that no longer reads is dropped.
    for (auto it = filters_.begin(); it != filters_.end();) {
        if (!it->second.condition.empty() &&
            !FilterCondition::problem(it->second.condition, kindOf(it->first), settings_).empty())
            it->second.condition.clear();
        it = it->second.active() ? std::next(it) : filters_.erase(it);
    }
    rebuild();
}

void GridRows::setResult(pg::Result result, std::vector<int> fieldOfColumn) {
    std::shared_ptr<const pg::Columns> columns = pg::Columns::over(result);
    setColumns(std::move(columns), std::move(fieldOfColumn), std::move(result));
}

void GridRows::setColumns(std::shared_ptr<const pg::Columns> columns,
                          std::vector<int> fieldOfColumn, pg::Result result, bool loading) {
    result_ = std::move(result);
    columns_ = columns ? std::move(columns) : pg::Columns::none();
    fieldOf_ = std::move(fieldOfColumn);
    loading_ = loading;
    forgetValues();
    rebuild();
}

void GridRows::clear() {
    result_ = pg::Result();
    columns_ = pg::Columns::none();
    forgetValues();
    index_ = {};
    loading_ = false;
    indexed_ = 0;
    groupList_ = {};
    display_ = {};
}

const std::array<uint64_t, 4>* GridRows::bytesOf(int field) const {
    const auto f = static_cast<std::size_t>(field);
    return f < bytesKnown_.size() && bytesKnown_[f] ? &bytes_[f] : nullptr;
}

const std::vector<uint64_t>* GridRows::pairsOf(int field) const {
    const auto f = static_cast<std::size_t>(field);
    return f < bytesKnown_.size() && bytesKnown_[f] ? &pairs_[f] : nullptr;
}

bool GridRows::prepareSearch(int rows) const {
    const int columns = columns_->columnCount();
    if (bytes_.size() != static_cast<std::size_t>(columns)) {
        bytes_.assign(static_cast<std::size_t>(columns), {});
        pairs_.assign(static_cast<std::size_t>(columns), {});
        bytesKnown_.assign(static_cast<std::size_t>(columns), 0);
        scanField_ = -1;
    }
    const int n = columns_->rowCount();
    while (rows > 0) {
        if (scanField_ < 0) {
            // The next text column not read yet.
            for (int c = 0; c < columnCount() && scanField_ < 0; ++c) {
                const int field = fieldOf(c);
                const CellKind kind = kindOf(c);
                if (field >= 0 && !bytesKnown_[static_cast<std::size_t>(field)] &&
                    (kind == CellKind::Text || kind == CellKind::Plain))
                    scanField_ = field;
            }
            if (scanField_ < 0) return false;
            scanRow_ = 0;
            scanSeen_.assign(256 + 65536, 0);
        }
        // Texts hold no zero byte: each value is read up to its end without asking its length.
        // Each byte, and each pair of bytes one after the other, is marked in a table.
        unsigned char* seen = scanSeen_.data();
        unsigned char* pairs = seen + 256;
        const int end = std::min(n, scanRow_ + rows);
        for (int row = scanRow_; row < end; ++row) {
            unsigned previous = 0;
            for (auto* p = reinterpret_cast<const unsigned char*>(
                     columns_->value(row, scanField_).data());
                 *p; ++p) {
                seen[*p] = 1;
                pairs[(previous << 8) | *p] = 1;
                previous = *p;
            }
        }
        rows -= end - scanRow_;
        scanRow_ = end;
        if (scanRow_ >= n) {
            const auto f = static_cast<std::size_t>(scanField_);
            for (unsigned b = 0; b < 256; ++b)
                if (seen[b]) bytes_[f][b >> 6] |= uint64_t(1) << (b & 63);
            pairs_[f].assign(65536 / 64, 0);
            for (unsigned b = 0; b < 65536; ++b)
                if (pairs[b]) pairs_[f][b >> 6] |= uint64_t(1) << (b & 63);
            bytesKnown_[f] = 1;
            scanField_ = -1;
            scanSeen_ = {};
        }
    }
    return true;
}

const std::vector<uint32_t>& GridRows::textRanks(int field) const {
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
        if (ranks_[i].first != field) continue;
        // Worked out while rows were still arriving: again, over them all.
        if (ranks_[i].second.size() != static_cast<std::size_t>(columns_->rowCount())) {
            ranks_.erase(ranks_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        std::rotate(ranks_.begin() + static_cast<std::ptrdiff_t>(i),
                    ranks_.begin() + static_cast<std::ptrdiff_t>(i) + 1, ranks_.end());
        return ranks_.back().second;
    }
    if (ranks_.size() >= 2) ranks_.erase(ranks_.begin());
    ranks_.emplace_back(field, collationRanks(*columns_, field, *collation_));
    return ranks_.back().second;
}

void GridRows::setSortLevels(std::vector<SortLevel> levels) {
    sort_ = std::move(levels);
    rebuild();
}

void GridRows::setGroupLevels(std::vector<SortLevel> levels) {
    groups_ = std::move(levels);
    rebuild();
}

void GridRows::setFilter(int column, ColumnFilter filter) {
    if (!filter.condition.empty()) {
        std::string problem = FilterCondition::problem(filter.condition, kindOf(column), settings_);
        if (!problem.empty()) throw Error(problem);
    }
    if (filter.active())
        filters_[column] = std::move(filter);
    else
        filters_.erase(column);
    rebuild();
}

void GridRows::clearFilters() {
    filters_.clear();
    rebuild();
}

bool GridRows::passes(int row) const {
    for (auto& [column, f] : filters_) {
        int field = fieldOf(column);
        bool null = field < 0 || columns_->isNull(row, field);
        std::string_view v = null ? std::string_view() : columns_->value(row, field);
        if (f.nonBlanks && null) return false;
        if (f.byValues) {
            bool in =
                null ? f.blanks : std::find(f.values.begin(), f.values.end(), v) != f.values.end();
            if (!in) return false;
        }
        if (!f.condition.empty()) {
            if (null) return false;
            if (!FilterCondition(f.condition, kindOf(column), settings_, collation_.get())
                     .matches(v))
                return false;
        }
    }
    return true;
}

void GridRows::filterInto(int from, int to) {
    if (filters_.empty()) {
        const std::size_t at = index_.size();
        index_.resize(at + static_cast<std::size_t>(std::max(0, to - from)));
        std::iota(index_.begin() + static_cast<std::ptrdiff_t>(at), index_.end(), from);
        return;
    }
    std::vector<PreparedFilter> prepared;
    for (auto& [column, f] : filters_) {
        PreparedFilter p;
        p.field = fieldOf(column);
        p.filter = &f;
        if (f.byValues) p.values.insert(f.values.begin(), f.values.end());
        p.hasCondition = !f.condition.empty();
        if (p.hasCondition)
            p.condition = FilterCondition(f.condition, kindOf(column), settings_, collation_.get());
        prepared.push_back(std::move(p));
    }
    for (int row = from; row < to; ++row) {
        bool ok = true;
        for (auto& p : prepared) {
            bool null = p.field < 0 || columns_->isNull(row, p.field);
            if (null && (p.filter->nonBlanks || p.hasCondition)) {
                ok = false;
                break;
            }
            if (p.filter->byValues) {
                if (null ? !p.filter->blanks
                         : p.values.find(columns_->value(row, p.field)) == p.values.end()) {
                    ok = false;
                    break;
                }
            }
            if (p.hasCondition && !p.condition.matches(columns_->value(row, p.field))) {
                ok = false;
                break;
            }
        }
        if (ok) index_.push_back(row);
    }
}

void GridRows::setLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    forgetValues();  // what was read of the columns covers fewer rows than they now hold
    rebuild();
}

void GridRows::forgetValues() {
    ranks_.clear();
    bytes_.clear();
    pairs_.clear();
    bytesKnown_.clear();
    scanField_ = -1;
}

bool GridRows::extend() {
    const int n = columns_->rowCount();
    if (!loading_ || n == indexed_) return false;
    const int from = indexed_;
    indexed_ = n;
    // Sorted or grouped rows wait for the last one: until then the first screen is unknown.
    if (!sort_.empty() || !groups_.empty()) return false;
    const std::size_t before = index_.size();
    filterInto(from, n);
    return index_.size() != before;
}

void GridRows::rebuild() {
    const int n = columns_->rowCount();
    index_.clear();
    indexed_ = n;
    if (loading_ && (!sort_.empty() || !groups_.empty())) {
        index_.shrink_to_fit();
        groupList_.clear();
        rebuildDisplay();
        return;
    }
    // 1. Filter: the rows that pass every column's filter, in the result's order.
    filterInto(0, n);
    index_.shrink_to_fit();

    // 2. Sort: grouped columns first, then the sort levels; ties keep the result's order.
    std::vector<SortLevel> levels = groups_;
    for (const SortLevel& s : sort_)
        if (std::none_of(groups_.begin(), groups_.end(),
                         [&](const SortLevel& g) { return g.column == s.column; }))
            levels.push_back(s);
    // The keys are read while the index is in the result's order; they live until grouped.
    std::vector<LevelKeys> keys;
    for (const SortLevel& l : levels) {
        const int field = fieldOf(l.column);
        const bool text = field >= 0 && kindOf(l.column) == CellKind::Text && !index_.empty();
        keys.push_back(levelKeys(index_, *columns_, field, text ? &textRanks(field) : nullptr));
    }
    for (std::size_t l = levels.size(); l-- > 0;)
        sortPass(index_, *columns_, keys[l], levels[l].descending);

    // 3. Group: a new group starts at every level from the first grouped column that differs.
    //    The grouped columns are the first levels.
    std::vector<Group>().swap(groupList_);
    const int levelsCount = static_cast<int>(groups_.size());
    if (levelsCount > 0 && !index_.empty()) {
        // First the level each position opens groups from (levelsCount: none), and how many
        // groups there are, so that the list is made once at its size: a group a row must
        // not mean copying the list as it grows.
        const int count = rowCount();
        std::vector<uint8_t> opensFrom(static_cast<std::size_t>(count));
        std::size_t total = 0;
        for (int p = 0; p < count; ++p) {
            int from = 0;
            if (p > 0) {
                from = levelsCount;
                for (int l = 0; l < levelsCount; ++l)
                    if (!sameValue(*columns_, keys[l], index_[p - 1], index_[p])) {
                        from = l;
                        break;
                    }
            }
            opensFrom[static_cast<std::size_t>(p)] = static_cast<uint8_t>(from);
            total += static_cast<std::size_t>(levelsCount - from);
        }
        groupList_.reserve(total);
        std::vector<int> open(levelsCount, -1);
        for (int p = 0; p < count; ++p) {
            const int from = opensFrom[static_cast<std::size_t>(p)];
            for (int l = from; l < levelsCount; ++l) {
                if (open[l] >= 0) groupList_[open[l]].count = p - groupList_[open[l]].first;
                open[l] = static_cast<int>(groupList_.size());
                groupList_.push_back(Group{p, 0, l, false});
            }
        }
        for (int l = 0; l < levelsCount; ++l)
            groupList_[open[l]].count = count - groupList_[open[l]].first;
        for (Group& g : groupList_) g.expanded = isExpanded(g);
    }
    groupList_.shrink_to_fit();
    rebuildDisplay();
}

std::string GridRows::groupPath(const Group& g) const {
    std::string path;
    int row = index_[g.first];
    for (int l = 0; l <= g.level; ++l) {
        int column = groups_[l].column;
        path += std::to_string(column);
        if (isNull(row, column))
            path += '\x1e';
        else
            path.append(1, '=').append(value(row, column));
        path += '\x1f';
    }
    return path;
}

bool GridRows::isExpanded(const Group& g) const {
    if (toggled_.empty()) return allExpanded_;
    return allExpanded_ != toggled_.contains(groupPath(g));
}

void GridRows::rebuildDisplay() {
    display_.clear();
    if (groups_.empty()) {
        display_.shrink_to_fit();
        return;
    }
    // Twice over the groups: the count of items first, then the items, into a list made once.
    const int last = static_cast<int>(groups_.size()) - 1;
    const auto visit = [&](auto&& groupItem, auto&& rowsOf) {
        int hiddenBelow = -1;  // groups deeper than this level are inside a collapsed group
        for (int g = 0, n = groupCount(); g < n; ++g) {
            const Group& grp = groupList_[g];
            if (hiddenBelow >= 0 && grp.level > hiddenBelow) continue;
            hiddenBelow = -1;
            groupItem(g);
            if (!grp.expanded) {
                hiddenBelow = grp.level;
                continue;
            }
            if (grp.level == last) rowsOf(grp);
        }
    };
    std::size_t items = 0;
    visit([&](int) { ++items; },
          [&](const Group& grp) { items += static_cast<std::size_t>(grp.count); });
    std::vector<int32_t>().swap(display_);
    display_.reserve(items);
    visit([&](int g) { display_.push_back(-(g + 1)); },
          [&](const Group& grp) {
              for (int p = grp.first; p < grp.first + grp.count; ++p) display_.push_back(p);
          });
}

int GridRows::positionOf(int row) const {
    auto it = std::find(index_.begin(), index_.end(), row);
    return it == index_.end() ? -1 : static_cast<int>(it - index_.begin());
}

int GridRows::displayCount() const {
    return groups_.empty() ? rowCount() : static_cast<int>(display_.size());
}

GridRows::Item GridRows::displayItem(int i) const {
    if (groups_.empty()) return Item{false, 0, i};
    int32_t e = display_[i];
    if (e >= 0) return Item{false, static_cast<int>(groups_.size()), e};
    int g = -e - 1;
    return Item{true, groupList_[g].level, g};
}

void GridRows::setExpanded(int g, bool expanded) {
    Group& grp = groupList_[g];
    if (grp.expanded == expanded) return;
    grp.expanded = expanded;
    std::string path = groupPath(grp);
    if (expanded != allExpanded_)
        toggled_.insert(path);
    else
        toggled_.erase(path);
    rebuildDisplay();
}

void GridRows::setAllExpanded(bool expanded) {
    allExpanded_ = expanded;
    toggled_.clear();
    for (Group& g : groupList_) g.expanded = expanded;
    rebuildDisplay();
}

void GridRows::reveal(int position) {
    bool changed = false;
    for (Group& g : groupList_) {
        if (g.first <= position && position < g.first + g.count && !g.expanded) {
            g.expanded = true;
            std::string path = groupPath(g);
            if (allExpanded_)
                toggled_.erase(path);
            else
                toggled_.insert(path);
            changed = true;
        }
    }
    if (changed) rebuildDisplay();
}

int GridRows::displayIndexOf(int position) const {
    if (position < 0) return -1;
    if (groups_.empty()) return position < rowCount() ? position : -1;
    int found = -1;
    for (int i = 0, n = displayCount(); i < n; ++i) {
        int32_t e = display_[i];
        if (e >= 0) {
            if (e == position) return i;
        } else {
            const Group& g = groupList_[-e - 1];
            if (g.first <= position && position < g.first + g.count)
                found = i;
            else if (g.first > position)
                break;
        }
    }
    return found;
}

int GridRows::positionAt(int displayIndex) const {
    if (displayIndex < 0 || displayIndex >= displayCount()) return -1;
    Item it = displayItem(displayIndex);
    return it.group ? groupList_[it.index].first : it.index;
}

std::vector<std::string_view> GridRows::distinctValues(int column, bool& hasNull) const {
    hasNull = false;
    std::vector<std::string_view> out;
    const int field = fieldOf(column);
    const int n = columns_->rowCount();
    if (field < 0) {
        hasNull = n > 0;
        return out;
    }
    for (int row = 0; row < n && !hasNull; ++row) hasNull = columns_->isNull(row, field);
    // Texts: one value per rank, in the collation's order.
    if (kindOf(column) == CellKind::Text) {
        const std::vector<uint32_t>& rank = textRanks(field);
        uint32_t most = 0;
        for (uint32_t v : rank) most = std::max(most, v);
        std::vector<int32_t> rowOfRank(most + 1, -1);
        for (int row = 0; row < n; ++row)
            if (rank[row] && rowOfRank[rank[row]] < 0) rowOfRank[rank[row]] = row;
        out.reserve(most);
        for (uint32_t k = 1; k <= most; ++k) out.push_back(columns_->value(rowOfRank[k], field));
        return out;
    }
    // Other columns in their order, by the same keys as a sort; numbers written differently
    // ("1", "1.0") share a key and are ordered by their text.
    for (int32_t row : distinctRows(*columns_, field, nullptr))
        out.push_back(columns_->value(row, field));
    const bool numeric = sortsAsNumber(columns_->columnType(field));
    std::size_t common = 0;
    if (!numeric && !out.empty()) {
        common = out[0].size();
        for (std::string_view v : out) sharePrefix(out[0], v, common);
    }
    bool ambiguous = numeric;
    std::vector<std::pair<uint64_t, uint32_t>> keyed(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        uint64_t key;
        if (numeric) {
            double d = 0;
            parseNumber(out[i], d);
            key = numberKey(d);
        } else {
            key = textKey(out[i], common, ambiguous);
        }
        keyed[i] = {key, static_cast<uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return ambiguous && out[a.second] < out[b.second];
    });
    std::vector<std::string_view> sorted(out.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) sorted[i] = out[keyed[i].second];
    return sorted;
}

std::size_t GridRows::memoryBytes() const {
    std::size_t bytes = sizeof(*this) + index_.capacity() * sizeof(int32_t) +
                        display_.capacity() * sizeof(int32_t) +
                        groupList_.capacity() * sizeof(Group) + fieldOf_.capacity() * sizeof(int);
    for (auto& s : toggled_) bytes += s.capacity() + 32;
    for (auto& [field, rank] : ranks_) bytes += rank.capacity() * sizeof(uint32_t);
    return bytes;
}

}  // namespace vantrel::grid

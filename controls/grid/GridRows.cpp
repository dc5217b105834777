#include "controls/grid/GridRows.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "controls/grid/CellFormat.h"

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
    std::vector<uint64_t> key;
};

LevelKeys levelKeys(const std::vector<int32_t>& index, const pg::Result& r, int field) {
    LevelKeys k;
    k.field = field;
    if (field < 0 || index.empty()) return k;
    k.numeric = sortsAsNumber(r.columnType(field));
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

void sortPass(std::vector<int32_t>& index, const pg::Result& r, const LevelKeys& k,
              bool descending) {
    if (k.field < 0 || index.size() < 2) return;  // all null: order unchanged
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
bool sameValue(const pg::Result& r, const LevelKeys& k, int32_t a, int32_t b) {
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

enum class Op { Contains, Eq, Ne, Lt, Le, Gt, Ge };

struct Condition {
    Op op = Op::Contains;
    std::string operand;
    bool numeric = false;
    double number = 0;
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

Condition parseCondition(std::string_view text, bool numericColumn) {
    Condition c;
    text = trim(text);
    static const std::pair<const char*, Op> ops[] = {{"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge},
                                                     {"=", Op::Eq},  {"<", Op::Lt},  {">", Op::Gt}};
    for (auto& [sym, op] : ops) {
        if (text.starts_with(sym)) {
            c.op = op;
            text = trim(text.substr(std::strlen(sym)));
            break;
        }
    }
    c.operand = std::string(text);
    if (c.op != Op::Contains && numericColumn) c.numeric = parseNumber(c.operand, c.number);
    return c;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool containsNoCase(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return lower(a) == lower(b); });
    return it != hay.end();
}

bool matches(const Condition& c, std::string_view v) {
    if (c.op == Op::Contains) return containsNoCase(v, c.operand);
    int cmp;
    if (c.numeric) {
        double d;
        if (!parseNumber(v, d)) return false;
        cmp = d < c.number ? -1 : d > c.number ? 1 : 0;
    } else {
        int r = v.compare(c.operand);
        cmp = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    switch (c.op) {
        case Op::Eq:
            return cmp == 0;
        case Op::Ne:
            return cmp != 0;
        case Op::Lt:
            return cmp < 0;
        case Op::Le:
            return cmp <= 0;
        case Op::Gt:
            return cmp > 0;
        case Op::Ge:
            return cmp >= 0;
        case Op::Contains:
            break;
    }
    return false;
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
    Condition condition;
};

}  // namespace

int GridRows::fieldOf(int column) const {
    return column >= 0 && column < columnCount() ? fieldOf_[column] : -1;
}

bool GridRows::isNull(int row, int column) const {
    int f = fieldOf(column);
    return f < 0 || result_.isNull(row, f);
}

std::string_view GridRows::value(int row, int column) const {
    int f = fieldOf(column);
    return f < 0 ? std::string_view() : result_.value(row, f);
}

void GridRows::setResult(pg::Result result, std::vector<int> fieldOfColumn) {
    result_ = std::move(result);
    fieldOf_ = std::move(fieldOfColumn);
    rebuild();
}

void GridRows::clear() {
    result_ = pg::Result();
    index_ = {};
    groupList_ = {};
    display_ = {};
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
        bool null = field < 0 || result_.isNull(row, field);
        std::string_view v = null ? std::string_view() : result_.value(row, field);
        if (f.byValues) {
            bool in =
                null ? f.blanks : std::find(f.values.begin(), f.values.end(), v) != f.values.end();
            if (!in) return false;
        }
        if (!f.condition.empty()) {
            if (null) return false;
            bool numeric = field >= 0 && sortsAsNumber(result_.columnType(field));
            if (!matches(parseCondition(f.condition, numeric), v)) return false;
        }
    }
    return true;
}

void GridRows::rebuild() {
    const int n = result_.isNull() ? 0 : result_.rowCount();
    index_.clear();
    // 1. Filter: the rows that pass every column's filter, in the result's order.
    if (filters_.empty()) {
        index_.resize(n);
        std::iota(index_.begin(), index_.end(), 0);
    } else {
        std::vector<PreparedFilter> prepared;
        for (auto& [column, f] : filters_) {
            PreparedFilter p;
            p.field = fieldOf(column);
            p.filter = &f;
            if (f.byValues) p.values.insert(f.values.begin(), f.values.end());
            p.hasCondition = !f.condition.empty();
            if (p.hasCondition)
                p.condition = parseCondition(
                    f.condition, p.field >= 0 && sortsAsNumber(result_.columnType(p.field)));
            prepared.push_back(std::move(p));
        }
        for (int row = 0; row < n; ++row) {
            bool ok = true;
            for (auto& p : prepared) {
                bool null = p.field < 0 || result_.isNull(row, p.field);
                if (p.filter->byValues) {
                    if (null ? !p.filter->blanks
                             : p.values.find(result_.value(row, p.field)) == p.values.end()) {
                        ok = false;
                        break;
                    }
                }
                if (p.hasCondition &&
                    (null || !matches(p.condition, result_.value(row, p.field)))) {
                    ok = false;
                    break;
                }
            }
            if (ok) index_.push_back(row);
        }
    }
    index_.shrink_to_fit();

    // 2. Sort: grouped columns first, then the sort levels; ties keep the result's order.
    std::vector<SortLevel> levels = groups_;
    for (const SortLevel& s : sort_)
        if (std::none_of(groups_.begin(), groups_.end(),
                         [&](const SortLevel& g) { return g.column == s.column; }))
            levels.push_back(s);
    // The keys are read while the index is in the result's order; they live until grouped.
    std::vector<LevelKeys> keys;
    for (const SortLevel& l : levels) keys.push_back(levelKeys(index_, result_, fieldOf(l.column)));
    for (std::size_t l = levels.size(); l-- > 0;)
        sortPass(index_, result_, keys[l], levels[l].descending);

    // 3. Group: a new group starts at every level from the first grouped column that differs.
    //    The grouped columns are the first levels.
    groupList_.clear();
    const int levelsCount = static_cast<int>(groups_.size());
    if (levelsCount > 0 && !index_.empty()) {
        std::vector<int> open(levelsCount, -1);
        for (int p = 0, count = rowCount(); p < count; ++p) {
            int from = 0;
            if (p > 0) {
                from = levelsCount;
                for (int l = 0; l < levelsCount; ++l)
                    if (!sameValue(result_, keys[l], index_[p - 1], index_[p])) {
                        from = l;
                        break;
                    }
            }
            for (int l = from; l < levelsCount; ++l) {
                if (open[l] >= 0) groupList_[open[l]].count = p - groupList_[open[l]].first;
                open[l] = static_cast<int>(groupList_.size());
                groupList_.push_back(Group{p, 0, l, false});
            }
        }
        for (int l = 0; l < levelsCount; ++l)
            groupList_[open[l]].count = rowCount() - groupList_[open[l]].first;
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
    const int last = static_cast<int>(groups_.size()) - 1;
    int hiddenBelow = -1;  // groups deeper than this level are inside a collapsed group
    for (int g = 0, n = groupCount(); g < n; ++g) {
        const Group& grp = groupList_[g];
        if (hiddenBelow >= 0 && grp.level > hiddenBelow) continue;
        hiddenBelow = -1;
        display_.push_back(-(g + 1));
        if (!grp.expanded) {
            hiddenBelow = grp.level;
            continue;
        }
        if (grp.level == last)
            for (int p = grp.first; p < grp.first + grp.count; ++p) display_.push_back(p);
    }
    display_.shrink_to_fit();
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
    const int n = result_.isNull() ? 0 : result_.rowCount();
    if (field < 0) {
        hasNull = n > 0;
        return out;
    }
    // 1. The distinct texts, read in the result's order through an open-addressing table of
    //    row numbers (a million distinct values must not mean a million allocations).
    struct Slot {
        uint32_t tag = 0;  // high bits of the hash, compared before the text
        int32_t row = -1;  // -1: empty
    };
    std::size_t capacity = 16;
    while (capacity < 2 * static_cast<std::size_t>(n)) capacity <<= 1;
    std::vector<Slot> table(capacity);
    const std::size_t mask = capacity - 1;
    for (int row = 0; row < n; ++row) {
        if (result_.isNull(row, field)) {
            hasNull = true;
            continue;
        }
        const std::string_view v = result_.value(row, field);
        const std::size_t h = std::hash<std::string_view>{}(v);
        const auto tag = static_cast<uint32_t>(h >> 32);
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& slot = table[i];
            if (slot.row < 0) {
                slot = {tag, row};
                out.push_back(v);
                break;
            }
            if (slot.tag == tag && result_.value(slot.row, field) == v) break;
        }
    }
    table = {};

    // 2. In the column's order, by the same keys as a sort; numbers written differently ("1",
    //    "1.0") share a key and are ordered by their text.
    const bool numeric = sortsAsNumber(result_.columnType(field));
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
    return bytes;
}

}  // namespace vantrel::grid

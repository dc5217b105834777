#include "data/pg/Columns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "data/pg/Result.h"

namespace vantrel::pg {

namespace {

// Distinct values a dictionary or a column of numbers keeps before it holds texts row by row.
constexpr std::size_t kMostDistinct = 65535;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 2000-01-01 of a date of the proleptic Gregorian calendar (year 0 is 1 BC).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 - 10957;
}

// A hash of a text, 32 bits of it: eight bytes at a time, mixed by multiplication.
uint32_t hashText(std::string_view v) {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ v.size();
    std::size_t i = 0;
    for (; i + 8 <= v.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, v.data() + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    if (i < v.size()) std::memcpy(&w, v.data() + i, v.size() - i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    h *= 0x9e3779b97f4a7c15ull;
    return static_cast<uint32_t>(h >> 32);
}

}  // namespace

std::size_t Columns::NumberTexts::slotOf(int64_t value, std::size_t mask) {
    uint64_t h = static_cast<uint64_t>(value) * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h ^ (h >> 32)) & mask;
}

const uint64_t* Columns::NumberTexts::find(int64_t value) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(value, mask);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.used) return nullptr;
        if (s.value == value) return &s.packed;
    }
}

void Columns::NumberTexts::insert(int64_t value, uint64_t packed) {
    if (2 * (size_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        size_ = 0;
        for (const Slot& s : old)
            if (s.used) insert(s.value, s.packed);
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slotOf(value, mask);
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = {value, packed, true};
    ++size_;
}

std::string_view Columns::kept(const Column& c, uint64_t packed) const {
    if ((packed & kLong) == kLong) return c.longTexts[packed >> 24];
    return text(packed);
}

uint16_t Columns::findCode(const Column& c, std::string_view v, uint32_t hash) const {
    if (c.codeOf.empty()) return 0;
    const std::size_t mask = c.codeOf.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const CodeSlot& s = c.codeOf[i];
        if (s.code == 0) return 0;
        if (s.hash != hash) continue;
        const uint32_t at = c.codeStart[s.code - 1u], end = c.codeStart[s.code];
        if (end - at == v.size() && std::memcmp(c.codeTexts.data() + at, v.data(), v.size()) == 0)
            return s.code;
    }
}

uint16_t Columns::addCode(Column& c, std::string_view v, uint32_t hash) {
    if (c.codeStart.empty()) c.codeStart.push_back(0);
    // Texts past what the copy can number (4 GiB of distinct texts) end the dictionary.
    if (c.codeTexts.size() + v.size() > std::numeric_limits<uint32_t>::max()) return 0;
    c.texts.push_back(store(c, v));
    const auto code = static_cast<uint16_t>(c.texts.size());
    c.codeTexts.append(v);
    c.codeStart.push_back(static_cast<uint32_t>(c.codeTexts.size()));
    insertCode(c, hash, code);
    return code;
}

void Columns::insertCode(Column& c, uint32_t hash, uint16_t code) {
    if (2 * static_cast<std::size_t>(code) > c.codeOf.size()) {
        std::vector<CodeSlot> old(std::max<std::size_t>(256, 2 * c.codeOf.size()));
        old.swap(c.codeOf);
        for (const CodeSlot& s : old)
            if (s.code) insertCode(c, s.hash, s.code);
    }
    const std::size_t mask = c.codeOf.size() - 1;
    std::size_t i = hash & mask;
    while (c.codeOf[i].code) i = (i + 1) & mask;
    c.codeOf[i] = {hash, code};
}

uint64_t Columns::Arena::add(std::string_view text) {
    if (used_ + text.size() + 1 > kBlock) {
        blocks_.push_back(std::make_unique<char[]>(kBlock));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    const uint64_t position = (uint64_t(blocks_.size() - 1) << 20) + used_;
    used_ += text.size() + 1;
    return position;
}

bool Columns::parseInteger(std::string_view v, int64_t& out) {
    // The server writes integers as an optional minus and digits without leading zeros.
    std::size_t i = 0;
    const bool negative = !v.empty() && v[0] == '-';
    if (negative) i = 1;
    if (i >= v.size() || v.size() - i > 19 || (v[i] == '0' && v.size() - i > 1)) return false;
    uint64_t n = 0;
    for (; i < v.size(); ++i) {
        if (!isDigit(v[i])) return false;
        n = n * 10 + static_cast<uint64_t>(v[i] - '0');
    }
    if (n > uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0)) return false;
    out = negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
    if (negative && n == 0) return false;  // "-0" is not a text the server writes
    return true;
}

bool Columns::parseDay(std::string_view v, int32_t& out) {
    if (v == "infinity") {
        out = std::numeric_limits<int32_t>::max();
        return true;
    }
    if (v == "-infinity") {
        out = std::numeric_limits<int32_t>::min();
        return true;
    }
    // YYYY-MM-DD, the year four digits or more, " BC" after it for years before 1.
    std::size_t i = 0;
    int64_t year = 0;
    while (i < v.size() && isDigit(v[i]) && i < 7) year = year * 10 + (v[i++] - '0');
    if (i < 4 || (i > 4 && v[0] == '0') || v.size() < i + 6 || v[i] != '-' || !isDigit(v[i + 1]) ||
        !isDigit(v[i + 2]) || v[i + 3] != '-' || !isDigit(v[i + 4]) || !isDigit(v[i + 5]))
        return false;
    const unsigned month = unsigned(v[i + 1] - '0') * 10 + unsigned(v[i + 2] - '0');
    const unsigned dayOfMonth = unsigned(v[i + 4] - '0') * 10 + unsigned(v[i + 5] - '0');
    const std::string_view rest = v.substr(i + 6);
    if (month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > 31 || year == 0) return false;
    if (rest == " BC")
        year = 1 - year;
    else if (!rest.empty())
        return false;
    const int64_t days = daysFromCivil(year, month, dayOfMonth);
    if (days <= std::numeric_limits<int32_t>::min() || days >= std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(days);
    return true;
}

void Columns::describe(const PGresult* shape) {
    if (described_) return;
    described_ = true;
    const int n = PQnfields(shape);
    columns_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Column& c = columns_[static_cast<std::size_t>(i)];
        c.name = PQfname(shape, i);
        c.type = PQftype(shape, i);
        c.modifier = PQfmod(shape, i);
        c.table = PQftable(shape, i);
        c.tableColumn = PQftablecol(shape, i);
        switch (c.type) {
            case oid::Int2:
            case oid::Int4:
            case oid::Int8:
            case oid::Date:
                c.storage = c.type == oid::Date ? Storage::Date : Storage::Integer;
                break;
            case oid::Text:
            case oid::Varchar:
            case oid::Bpchar:
            case oid::Char:
            case oid::Name:
                c.storage = Storage::Dictionary;
                break;
            default:
                c.storage = Storage::Arena;
        }
    }
}

void Columns::append(const PGresult* rows) {
    describe(rows);
    const int n = PQntuples(rows), columns = columnCount();
    // Kept between calls: in single-row mode every row comes in a call of its own.
    std::vector<const char*>& values = scratchValues_;
    std::vector<int>& lengths = scratchLengths_;
    values.resize(static_cast<std::size_t>(columns));
    lengths.resize(static_cast<std::size_t>(columns));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto i = static_cast<std::size_t>(c);
            values[i] = PQgetisnull(rows, r, c) ? nullptr : PQgetvalue(rows, r, c);
            lengths[i] = PQgetlength(rows, r, c);
        }
        appendRow(values.data(), lengths.data());
    }
}

uint64_t Columns::store(Column& c, std::string_view v) {
    if (v.size() >= kLong) {
        c.longTexts.emplace_back(v);
        return (uint64_t(c.longTexts.size() - 1) << 24) | kLong;
    }
    return (arena_.add(v) << 24) | v.size();
}

std::string_view Columns::text(uint64_t packed) const {
    const uint64_t length = packed & kLong;
    if (length == 0) return {"", 0};
    return {arena_.at(packed >> 24), static_cast<std::size_t>(length)};
}

void Columns::appendRow(const char* const* values, const int* lengths) {
    const auto row = static_cast<std::size_t>(rows_);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if ((row & 63) == 0) c.nulls.push_back(0);
        const bool null = values[i] == nullptr;
        if (null) c.nulls.back() |= uint64_t(1) << (row & 63);
        const std::string_view v =
            null ? std::string_view()
                 : std::string_view(values[i], static_cast<std::size_t>(lengths[i]));

        // Numbers and dates: the value, its text kept once. A text not of the form the
        // server writes, or too many distinct values, and the column holds texts instead.
        if (c.storage == Storage::Integer || c.storage == Storage::Date) {
            int64_t value = 0;
            bool ok = true;
            if (!null) {
                if (c.storage == Storage::Date) {
                    int32_t d = 0;
                    ok = parseDay(v, d);
                    value = d;
                } else {
                    ok = parseInteger(v, value) &&
                         (c.type == oid::Int8 || (value >= std::numeric_limits<int32_t>::min() &&
                                                  value <= std::numeric_limits<int32_t>::max()));
                }
                if (ok) {
                    if (const uint64_t* packed = c.textOf.find(value)) {
                        ok = text(*packed) == v;
                    } else {
                        ok = c.textOf.size() < kMostDistinct;
                        if (ok) c.textOf.insert(value, store(c, v));
                    }
                }
            }
            if (ok) {
                if (c.type == oid::Int8)
                    c.large.push_back(value);
                else
                    c.small.push_back(static_cast<int32_t>(value));
                continue;
            }
            // Every row so far as its text, then this one as the texts of the column.
            c.texts.reserve(row + 1);
            for (std::size_t r = 0; r < row; ++r) {
                const bool wasNull = (c.nulls[r >> 6] >> (r & 63)) & 1;
                const int64_t was = c.type == oid::Int8 ? c.large[r] : c.small[r];
                c.texts.push_back(wasNull ? 0 : *c.textOf.find(was));
            }
            c.storage = Storage::Arena;
            std::vector<int32_t>().swap(c.small);
            std::vector<int64_t>().swap(c.large);
            c.textOf = {};
        }

        if (c.storage == Storage::Dictionary) {
            uint16_t code = 0;  // 0: NULL
            bool ok = true;
            // The row before's value again (runs are common) is known without a lookup.
            const uint16_t last = c.codes.empty() ? 0 : c.codes.back();
            if (!null && last != 0 && c.codeStart[last] - c.codeStart[last - 1u] == v.size() &&
                std::memcmp(c.codeTexts.data() + c.codeStart[last - 1u], v.data(), v.size()) == 0) {
                code = last;
            } else if (!null) {
                const uint32_t hash = hashText(v);
                code = findCode(c, v, hash);
                if (code == 0 && c.texts.size() < kMostDistinct) code = addCode(c, v, hash);
                ok = code != 0;
            }
            if (ok) {
                c.codes.push_back(code);
                continue;
            }
            // Too many distinct values: every row so far by its text.
            std::vector<uint64_t> texts;
            texts.reserve(row + 1);
            for (std::size_t r = 0; r < row; ++r)
                texts.push_back(c.codes[r] ? c.texts[c.codes[r] - 1u] : 0);
            c.texts.swap(texts);
            c.storage = Storage::Arena;
            std::vector<uint16_t>().swap(c.codes);
            std::vector<CodeSlot>().swap(c.codeOf);
            std::string().swap(c.codeTexts);
            std::vector<uint32_t>().swap(c.codeStart);
        }

        // A value equal to the row before's (rows often come in runs: a document's lines) is
        // kept once.
        if (!null && !c.texts.empty() && (c.texts.back() & kLong) != kLong &&
            (c.texts.back() & kLong) == v.size() && text(c.texts.back()) == v)
            c.texts.push_back(c.texts.back());
        else
            c.texts.push_back(null ? 0 : store(c, v));
    }
    ++rows_;
}

void Columns::finish() {
    for (Column& c : columns_) {
        // Numbers and dates of a short range find their texts by an index instead of a hash.
        if ((c.storage == Storage::Integer || c.storage == Storage::Date) && c.textOf.size() > 0 &&
            c.dense.empty()) {
            int64_t lo = INT64_MAX, hi = INT64_MIN;
            c.textOf.forEach([&](int64_t value, uint64_t) {
                lo = std::min(lo, value);
                hi = std::max(hi, value);
            });
            const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
            if (span < std::max<uint64_t>(4096, 8 * c.textOf.size())) {
                c.denseBase = lo;
                c.dense.assign(span + 1, 0);
                c.textOf.forEach([&](int64_t value, uint64_t packed) {
                    c.dense[static_cast<uint64_t>(value) - static_cast<uint64_t>(lo)] = packed;
                });
                c.textOf = {};
            }
        }
        std::vector<CodeSlot>().swap(c.codeOf);
        std::string().swap(c.codeTexts);
        std::vector<uint32_t>().swap(c.codeStart);
        c.nulls.shrink_to_fit();
        c.small.shrink_to_fit();
        c.large.shrink_to_fit();
        c.codes.shrink_to_fit();
        c.texts.shrink_to_fit();
    }
}

int Columns::columnIndex(std::string_view name) const {
    for (int c = 0, n = columnCount(); c < n; ++c)
        if (columnName(c) == name) return c;
    return -1;
}

int Columns::findColumn(std::string_view name) const {
    if (int c = columnIndex(name); c >= 0) return c;
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    for (int c = 0, n = columnCount(); c < n; ++c) {
        std::string_view col = columnName(c);
        if (col.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < col.size(); ++i) same = lower(col[i]) == lower(name[i]);
        if (same) return c;
    }
    return -1;
}

std::shared_ptr<Columns> Columns::of(const Result& result) {
    auto columns = std::make_shared<Columns>();
    if (!result.isNull()) {
        columns->append(result.raw());
        columns->finish();
    }
    return columns;
}

std::shared_ptr<Columns> Columns::over(Result result) {
    auto columns = std::make_shared<Columns>();
    if (!result.isNull()) {
        columns->describe(result.raw());
        for (Column& c : columns->columns_) c.storage = Storage::Arena;
        columns->rows_ = result.rowCount();
        columns->inPlace_ = result.raw();
        columns->kept_ = std::make_shared<const Result>(std::move(result));
    }
    return columns;
}

const std::shared_ptr<const Columns>& Columns::none() {
    static const std::shared_ptr<const Columns> empty = std::make_shared<const Columns>();
    return empty;
}

std::string_view Columns::value(int row, int column) const {
    if (inPlace_)
        return {PQgetvalue(inPlace_, row, column),
                static_cast<std::size_t>(PQgetlength(inPlace_, row, column))};
    if (isNull(row, column)) return {"", 0};
    const Column& c = columns_[static_cast<std::size_t>(column)];
    const auto r = static_cast<std::size_t>(row);
    uint64_t packed = 0;
    switch (c.storage) {
        case Storage::Integer:
        case Storage::Date: {
            const int64_t v = c.type == oid::Int8 ? c.large[r] : c.small[r];
            packed = c.dense.empty()
                         ? *c.textOf.find(v)
                         : c.dense[static_cast<uint64_t>(v) - static_cast<uint64_t>(c.denseBase)];
            break;
        }
        case Storage::Dictionary:
            packed = c.texts[c.codes[r] - 1u];
            break;
        case Storage::Arena:
            packed = c.texts[r];
            break;
    }
    if ((packed & kLong) == kLong) return c.longTexts[packed >> 24];
    return text(packed);
}

std::string_view Columns::codeValue(int column, int code) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    return kept(c, c.texts[static_cast<std::size_t>(code) - 1u]);
}

int64_t Columns::integer(int row, int column) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    if (isNull(row, column)) return 0;
    if (inPlace_) {
        int64_t v = 0;
        return parseInteger(value(row, column), v) ? v : 0;
    }
    return c.type == oid::Int8 ? c.large[static_cast<std::size_t>(row)]
                               : c.small[static_cast<std::size_t>(row)];
}

int32_t Columns::day(int row, int column) const {
    if (inPlace_ && !isNull(row, column)) {
        int32_t d = 0;
        return parseDay(value(row, column), d) ? d : 0;
    }
    return isNull(row, column)
               ? 0
               : columns_[static_cast<std::size_t>(column)].small[static_cast<std::size_t>(row)];
}

std::size_t Columns::memoryBytes() const {
    std::size_t bytes = arena_.bytes();
    for (const Column& c : columns_) {
        bytes += c.nulls.capacity() * sizeof(uint64_t) + c.small.capacity() * sizeof(int32_t) +
                 c.large.capacity() * sizeof(int64_t) + c.codes.capacity() * sizeof(uint16_t) +
                 c.texts.capacity() * sizeof(uint64_t) + c.dense.capacity() * sizeof(uint64_t);
        bytes += c.textOf.bytes() + c.codeOf.capacity() * sizeof(CodeSlot) +
                 c.codeTexts.capacity() + c.codeStart.capacity() * sizeof(uint32_t);
        for (const std::string& t : c.longTexts) bytes += t.capacity();
    }
    return bytes;
}

}  // namespace vantrel::pg

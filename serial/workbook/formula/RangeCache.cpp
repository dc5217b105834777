#include "serial/workbook/formula/RangeCache.h"

#include <algorithm>
#include <bit>

#include "serial/workbook/formula/Coerce.h"
#include "serial/workbook/formula/Utf8.h"

namespace vantrel::workbook::formula {

std::uint64_t ExactIndex::bucketOf(double d) {
    if (d == 0) d = 0;  // -0 and 0 alike
    return std::bit_cast<std::uint64_t>(d) >> 4;
}

bool ExactIndex::equalNumbers(double a, double b) { return Coerce::numbersEqual(a, b); }

void ExactIndex::NumberTable::add(double d, int position) {
    if (d == 0) d = 0;
    std::vector<NumberSlot>& slots = buckets[bucketOf(d)];
    for (NumberSlot& s : slots)
        if (s.number == d) {
            s.positions.push_back(position);
            return;
        }
    slots.push_back({d, {position}});
}

void ExactIndex::add(const Value& v, int position) {
    bytes_ += 24;
    switch (v.type) {
        case Value::Type::None:
            blanks_.push_back(position);
            break;
        case Value::Type::Number:
            numbers_.add(v.number, position);
            break;
        case Value::Type::Boolean:
            booleans_[v.boolean ? 1 : 0].push_back(position);
            break;
        case Value::Type::Error:
            errors_[static_cast<int>(v.error) % 7].push_back(position);
            break;
        case Value::Type::Text: {
            std::string folded = fold(v.text);
            bytes_ += folded.size() + 48;
            texts_[std::move(folded)].push_back(position);
            double d;
            if (Coerce::parseNumber(v.text, d)) numericTexts_.add(d, position);
            break;
        }
    }
}

std::string ExactIndex::fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) return Utf8::encode(Utf8::fold(text));
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void ExactIndex::reserve(std::size_t n) { texts_.reserve(n); }

const Positions* ExactIndex::text(const std::string& folded) const {
    auto it = texts_.find(folded);
    return it == texts_.end() ? nullptr : &it->second;
}

const ExactIndex& Line::indexUpTo(int n) {
    if (indexed == 0) index.reserve(static_cast<std::size_t>(std::min(n, size())));
    for (; indexed < n && indexed < size(); ++indexed) index.add(values[indexed], indexed);
    return index;
}

bool Line::sorted() {
    if (sortedSize < 0) {
        sortedSize = size();
        for (int i = 0; i < size(); ++i) {
            const Value& v = values[static_cast<std::size_t>(i)];
            if (v.type == Value::Type::Number)
                sortedNumbers.emplace_back(v.number, i);
            else if (v.type == Value::Type::Text)
                sortedTexts.emplace_back(ExactIndex::fold(v.text), i);
        }
        std::sort(sortedNumbers.begin(), sortedNumbers.end());
        std::sort(sortedTexts.begin(), sortedTexts.end());
    }
    return sortedSize == size();
}

bool RangeCache::reserve(std::size_t n) {
    if (cached_ + n > kMaxCachedCells) return false;
    cached_ += n;
    return true;
}

Line* RangeCache::line(int sheet, bool vertical, int fixed, int start) {
    Key key{sheet, vertical ? fixed : -1 - fixed, start, 0};
    auto it = lines_.find(key);
    if (it == lines_.end()) {
        // The first use walks the range; a second one makes the cache.
        lines_.emplace(key, nullptr);
        return nullptr;
    }
    if (!it->second) {
        auto l = std::make_unique<Line>();
        l->sheet = sheet;
        l->vertical = vertical;
        l->fixed = fixed;
        l->start = start;
        it->second = std::move(l);
    }
    return it->second.get();
}

RunningTotals* RangeCache::totals(int sheet, int row0, int column0, int column1) {
    Key key{sheet, row0, column0, column1};
    auto it = totals_.find(key);
    if (it == totals_.end()) {
        totals_.emplace(key, nullptr);
        return nullptr;
    }
    if (!it->second) {
        auto t = std::make_unique<RunningTotals>();
        t->sheet = sheet;
        t->row0 = row0;
        t->column0 = column0;
        t->column1 = column1;
        it->second = std::move(t);
    }
    return it->second.get();
}

const Value* RangeCache::memo(const std::string& key) const {
    auto it = memo_.find(key);
    return it == memo_.end() ? nullptr : &it->second;
}

void RangeCache::remember(std::string key, const Value& v) {
    if (!reserve(1 + v.text.size() / 64)) return;
    memo_.emplace(std::move(key), v);
}

}  // namespace vantrel::workbook::formula

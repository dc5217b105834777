#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "serial/workbook/Value.h"

namespace vantrel::workbook::formula {

// The positions (from a line's first cell) of the values of one kind and key, ascending.
using Positions = std::vector<int>;

// Finds the cells of a line by value, as lookups and conditions compare them: numbers equal to
// 15 significant digits, text without regard to case. Built once per line and extended as the
// line grows, so a formula's lookup costs a hash probe instead of a walk down the range.
class ExactIndex {
  public:
    // Room for n values (of which texts are the costly ones).
    void reserve(std::size_t n);
    // Adds the value at the next position.
    void add(const Value& v, int position);

    // The numbers equal to d, and (when withNumericText) the texts that read as such a number.
    template <class Fn>
    void forEachNumber(double d, bool withNumericText, Fn&& fn) const;

    // Text as the index keys it: without regard to case (UTF-8, lower-cased).
    static std::string fold(std::string_view text);
    const Positions* text(const std::string& folded) const;
    const Positions& blanks() const { return blanks_; }
    const Positions& booleans(bool b) const { return booleans_[b ? 1 : 0]; }
    const Positions& errors(ErrorValue e) const { return errors_[static_cast<int>(e) % 7]; }

    // Bytes held, roughly.
    std::size_t bytes() const { return bytes_; }

  private:
    struct NumberSlot {
        double number;
        Positions positions;
    };
    // Numbers by the upper bits of their representation: two numbers equal to 15 significant
    // digits lie at most a few units of the last place apart, so in the same or a neighbouring
    // bucket.
    struct NumberTable {
        std::unordered_map<std::uint64_t, std::vector<NumberSlot>> buckets;
        void add(double d, int position);
        template <class Fn>
        void forEachEqual(double d, Fn&& fn) const;
    };
    NumberTable numbers_, numericTexts_;
    std::unordered_map<std::string, Positions> texts_;
    Positions blanks_;
    Positions booleans_[2];
    Positions errors_[7];
    std::size_t bytes_ = 0;

  public:
    static std::uint64_t bucketOf(double d);
    static bool equalNumbers(double a, double b);
};

// One column (or row) from a fixed first cell, with the values read so far.
struct Line {
    int sheet = 0;
    bool vertical = true;
    int fixed = 0;  // the column of a vertical line, the row of a horizontal one
    int start = 0;  // the first row (column)
    std::vector<Value> values;
    ExactIndex index;
    int indexed = 0;  // values[0, indexed) are in the index

    // The numbers and the texts (lower-cased) of the line in order, each with its position;
    // built over the whole line as it is when first asked for.
    std::vector<std::pair<double, int>> sortedNumbers;
    std::vector<std::pair<std::string, int>> sortedTexts;
    int sortedSize = -1;

    int size() const { return static_cast<int>(values.size()); }
    // The index over the first n values at least (n <= size()).
    const ExactIndex& indexUpTo(int n);
    // The sorted lists over the line's values; false when they were built over fewer values
    // than the line now has.
    bool sorted();
};

// Running totals of a rectangle's columns from a fixed first row down: what SUM, COUNT, COUNTA,
// AVERAGE, MIN and MAX give over the rows from the first to any later one.
struct Totals {
    double sum = 0, min = 0, max = 0;
    std::uint32_t count = 0, countA = 0;
};
struct RunningTotals {
    int sheet = 0, row0 = 0, column0 = 0, column1 = 0;
    std::vector<Totals> rows;  // rows[i]: from row0 through row0 + i
    int errorRow = -1;         // the first row (from row0) holding an error, -1 for none
    ErrorValue error = ErrorValue::Null;
};

// The caches of one evaluation pass. Each is made the second time a formula asks for the same
// line (or the same first row), so a range used once costs no more than walking it; all of
// them together hold at most kMaxCachedCells values, past which ranges are walked again.
class RangeCache {
  public:
    static constexpr std::size_t kMaxCachedCells = 8'000'000;

    // The line's cache, or nullptr when it is not worth (or no longer possible) to keep one.
    Line* line(int sheet, bool vertical, int fixed, int start);
    RunningTotals* totals(int sheet, int row0, int column0, int column1);
    // Whether another n cached values fit; counts them when they do.
    bool reserve(std::size_t n);

    // Results of whole calls that depend only on cells read cleanly in this pass.
    const Value* memo(const std::string& key) const;
    void remember(std::string key, const Value& v);

  private:
    struct Key {
        int sheet, a, b, c;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::uint64_t h = static_cast<std::uint64_t>(k.sheet) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(k.a) + 0x7F4A7C15ull + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(k.b) + 0x9E3779B9ull + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(k.c) + 0x85EBCA6Bull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };
    std::unordered_map<Key, std::unique_ptr<Line>, KeyHash> lines_;
    std::unordered_map<Key, std::unique_ptr<RunningTotals>, KeyHash> totals_;
    std::unordered_map<std::string, Value> memo_;
    std::size_t cached_ = 0;
};

// --- templates -------------------------------------------------------------------------------

template <class Fn>
void ExactIndex::NumberTable::forEachEqual(double d, Fn&& fn) const {
    std::uint64_t b = bucketOf(d);
    for (std::uint64_t k : {b - 1, b, b + 1}) {
        auto it = buckets.find(k);
        if (it == buckets.end()) continue;
        for (const NumberSlot& s : it->second)
            if (equalNumbers(s.number, d)) fn(s.positions);
    }
}

template <class Fn>
void ExactIndex::forEachNumber(double d, bool withNumericText, Fn&& fn) const {
    numbers_.forEachEqual(d, fn);
    if (withNumericText) numericTexts_.forEachEqual(d, fn);
}

}  // namespace vantrel::workbook::formula

#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "controls/grid/GridRows.h"
#include "controls/grid/TextFold.h"

namespace vantrel::grid {

// Finds the rows whose values, as the grid shows them, contain a text (the find panel) or start
// with it (incremental search), without regard to letter case. Texts are searched in place in
// the result; dates, numbers and the like as they are shown. A column whose shown values cannot
// hold the text at all (letters in a date column) is passed over.
class GridFinder {
  public:
    enum class Mode { Contains, Prefix };

    GridFinder() = default;
    GridFinder(const GridRows& rows, std::vector<int> columns, const QString& text, Mode mode);

    bool empty() const { return text_.empty(); }
    const FoldedText& text() const { return text_; }
    Mode mode() const { return mode_; }
    const std::vector<int>& columns() const { return columns_; }

    bool cellMatches(int row, int column) const;
    // The first of the columns, in their order, whose value in the row matches; -1 for none.
    int firstMatch(int row) const;
    // The first data position from `from` onwards (backwards: downwards from it) whose row
    // matches, going round past the end when wrap is set; -1 for none.
    int find(int from, bool backward, bool wrap) const;
    // The first data position from `from` onwards among the set bits of `among` whose row
    // matches; -1 for none.
    int findAmong(const std::vector<uint64_t>& among, int from) const;
    // The matching rows by data position, one bit each; and how many there are. With `among`,
    // only the rows of its set bits are looked at (the matches of a shorter text).
    std::vector<uint64_t> matches(int& count, const std::vector<uint64_t>* among = nullptr) const;

  private:
    struct Column {
        int column = -1;
        int field = -1;
        CellKind kind = CellKind::Plain;
        bool raw = false;                                // searched in the server's text
        bool trueMatches = false, falseMatches = false;  // check columns
    };
    bool matches(const Column& c, int row) const;
    bool rowMatches(int row) const;
    bool dateMatches(std::string_view raw) const;

    const GridRows* rows_ = nullptr;
    std::vector<int> columns_;
    std::vector<Column> searched_;
    FoldedText text_;
    Mode mode_ = Mode::Contains;
    // Dates have few distinct values: whether each shown day matches is worked out once, by day
    // from 1900-01-01 (-1: not yet).
    mutable std::vector<int8_t> dayMatches_;
};

// The number of set bits up to and including a position.
int rankOf(const std::vector<uint64_t>& bits, int position);

}  // namespace vantrel::grid

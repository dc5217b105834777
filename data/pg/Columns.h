#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::pg {

class Result;

// The rows of a result held by column, each column as compactly as its type allows, filled row
// by row as they arrive (from whole results or from results of one row each, as libpq gives in
// single-row mode) and read as a fetched result is: the same texts, the server's own, each
// ending with a zero byte as libpq's do.
//
// How a column is held:
//   - integers (int2, int4, int8) and dates: a fixed-width value a row (the number; for dates
//     the day counted from 2000-01-01) and a bit a row for NULL; the text of each distinct value
//     is kept once, in the order first seen;
//   - texts: dictionary-encoded (two bytes a row) while the column has at most 65 535 distinct
//     values, else each row's position and length in an arena of texts (eight bytes a row), a
//     value equal to the row before's kept once;
//   - every other type as a text.
// Texts are kept in blocks that never move: a value read stays valid while the columns live,
// rows being added meanwhile.
class Columns {
  public:
    enum class Storage { Integer, Date, Dictionary, Arena };

    Columns() = default;
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;

    // The rows of a fetched result, copied by column (no columns for a null result).
    static std::shared_ptr<Columns> of(const Result& result);
    // The rows of a fetched result read in place: the result is kept and its values read
    // from libpq's buffers, nothing copied (no columns for a null result). For results held
    // anyway, such as a statement's open rows.
    static std::shared_ptr<Columns> over(Result result);
    // No columns and no rows, shared.
    static const std::shared_ptr<const Columns>& none();

    // Takes the columns' names and types from a result (of any number of rows), before rows
    // are added; a second call does nothing.
    void describe(const PGresult* shape);
    bool described() const { return described_; }
    // Adds every row of a result whose columns are those described (describing them first
    // when not yet described).
    void append(const PGresult* rows);
    // Adds a row: a value a column, null pointer for NULL, length as libpq gives it.
    void appendRow(const char* const* values, const int* lengths);
    // The last row is in: the structures kept only for adding rows are freed, and no row is
    // added after.
    void finish();

    int rowCount() const { return rows_; }
    int columnCount() const { return static_cast<int>(columns_.size()); }
    std::string_view columnName(int column) const { return columns_[column].name; }
    // Index of the column with exactly this name, or -1.
    int columnIndex(std::string_view name) const;
    // Exact name first, then without regard to ASCII letter case; -1 when there is none.
    int findColumn(std::string_view name) const;
    Oid columnType(int column) const { return columns_[column].type; }
    int columnModifier(int column) const { return columns_[column].modifier; }
    Storage storage(int column) const { return columns_[column].storage; }
    // The table a column is read from and its number there (PQftable, PQftablecol).
    Oid columnTable(int column) const { return columns_[column].table; }
    int columnTableColumn(int column) const { return columns_[column].tableColumn; }

    bool isNull(int row, int column) const {
        if (inPlace_) return PQgetisnull(inPlace_, row, column) != 0;
        const Column& c = columns_[column];
        return (c.nulls[static_cast<std::size_t>(row) >> 6] >> (row & 63)) & 1;
    }
    // The server's text of a value (empty for NULL); the byte after it is a zero byte.
    std::string_view value(int row, int column) const;

    // The fixed-width value of an integer column (0 for NULL; read from the text in place).
    int64_t integer(int row, int column) const;
    // The day of a date column, from 2000-01-01 (0 for NULL); dates the text does not give as
    // YYYY-MM-DD (infinity, BC) count from the farthest ends.
    int32_t day(int row, int column) const;

    // A dictionary-encoded text column (storage() == Dictionary): its distinct values are
    // numbered from 1 in the order first seen; code() gives a row's number (0 for NULL) and
    // codeValue() the text of a number.
    int codeCount(int column) const {
        return static_cast<int>(columns_[static_cast<std::size_t>(column)].texts.size());
    }
    uint16_t code(int row, int column) const {
        return columns_[static_cast<std::size_t>(column)].codes[static_cast<std::size_t>(row)];
    }
    std::string_view codeValue(int column, int code) const;

    // Bytes the columns hold (their vectors' capacity and the blocks of texts).
    std::size_t memoryBytes() const;

  private:
    // Texts in blocks of a mebibyte that never move, each with a zero byte after it; a text
    // is found by its position (block * 2^20 + offset).
    class Arena {
      public:
        static constexpr std::size_t kBlock = std::size_t(1) << 20;
        uint64_t add(std::string_view text);
        const char* at(uint64_t position) const {
            return blocks_[position >> 20].get() + (position & (kBlock - 1));
        }
        std::size_t bytes() const { return blocks_.size() * kBlock; }

      private:
        std::vector<std::unique_ptr<char[]>> blocks_;
        std::size_t used_ = kBlock;  // in the last block
    };
    // A text as a column keeps it: its position in the arena (40 bits) and its length (24
    // bits); a length of all ones marks a long text, whose number in the column's longTexts
    // the position gives.
    static constexpr uint64_t kLong = 0xffffff;

    // The tables that find a value already kept while rows are added: open addressing over a
    // power-of-two number of slots, at most half of them used, each slot a few bytes holding
    // part of the hash, so that a lookup costs one cache line and seldom a comparison.
    // Numbers and dates: the value and its text.
    class NumberTexts {
      public:
        const uint64_t* find(int64_t value) const;
        void insert(int64_t value, uint64_t packed);
        std::size_t size() const { return size_; }
        std::size_t bytes() const { return slots_.capacity() * sizeof(Slot); }
        template <class F>
        void forEach(F&& f) const {
            for (const Slot& s : slots_)
                if (s.used) f(s.value, s.packed);
        }

      private:
        struct Slot {
            int64_t value = 0;
            uint64_t packed = 0;
            bool used = false;
        };
        static std::size_t slotOf(int64_t value, std::size_t mask);
        std::vector<Slot> slots_;
        std::size_t size_ = 0;
    };
    // Dictionary texts: the hash and the number of each distinct text (0: a free slot).
    struct CodeSlot {
        uint32_t hash = 0;
        uint16_t code = 0;
    };

    struct Column {
        std::string name;
        Oid type = 0;
        int modifier = -1;
        Oid table = 0;
        int tableColumn = 0;
        Storage storage = Storage::Arena;
        std::vector<uint64_t> nulls;  // a bit a row
        std::vector<int32_t> small;   // Integer (int2, int4) and Date: the value
        std::vector<int64_t> large;   // Integer (int8): the value
        std::vector<uint16_t> codes;  // Dictionary: the value's number
        std::vector<uint64_t> texts;  // Arena: Packed; Dictionary: by number
        NumberTexts textOf;           // Integer, Date: value -> Packed
        // Integer, Date once finished, when the values span a short range: the texts by value
        // from denseBase (0 where no row holds the value).
        int64_t denseBase = 0;
        std::vector<uint64_t> dense;
        std::vector<CodeSlot> codeOf;  // Dictionary, while adding
        // Dictionary, while adding: the distinct texts again, one after the other, where the
        // rows' own texts lie among all the others; lookups compare within a few pages.
        std::string codeTexts;
        std::vector<uint32_t> codeStart;     // by number - 1, and the end of the last
        std::vector<std::string> longTexts;  // values of 2^24 bytes or more
    };

    std::string_view text(uint64_t packed) const;
    // A text as a column keeps it, long texts too.
    std::string_view kept(const Column& c, uint64_t packed) const;
    // The number of a dictionary text, 0 when it is not there yet.
    uint16_t findCode(const Column& c, std::string_view v, uint32_t hash) const;
    void insertCode(Column& c, uint32_t hash, uint16_t code);
    uint16_t addCode(Column& c, std::string_view v, uint32_t hash);
    uint64_t store(Column& c, std::string_view v);
    static bool parseInteger(std::string_view v, int64_t& out);
    static bool parseDay(std::string_view v, int32_t& out);

    std::vector<Column> columns_;
    // A result read in place (over): its values are read from it, the columns hold no rows.
    std::shared_ptr<const Result> kept_;
    const PGresult* inPlace_ = nullptr;
    Arena arena_;
    std::vector<const char*> scratchValues_;  // a row's values and lengths, while adding
    std::vector<int> scratchLengths_;
    int rows_ = 0;
    bool described_ = false;
};

}  // namespace vantrel::pg

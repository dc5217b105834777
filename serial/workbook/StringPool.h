#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "serial/workbook/PagedArray.h"

namespace vantrel::workbook {

// The texts of a workbook, each stored once in large blocks and named by a 32-bit id.
// Shared strings take the ids 0..n-1 in their order; texts added later follow. Adding never
// moves stored text, so views stay valid while the pool lives (copies included).
class StringPool {
  public:
    std::uint32_t add(std::string_view text);
    // Adds text unless an equal text was added through intern() before.
    std::uint32_t intern(std::string_view text);
    // Forgets the table intern() uses (the texts stay).
    void dropInternTable();

    std::string_view get(std::uint32_t id) const {
        std::uint64_t ref = refs_[id];
        const char* p = blocks_[ref >> 32].data() + (ref & 0xffffffffu);
        std::uint32_t length;
        std::memcpy(&length, p, 4);
        return {p + 4, length};
    }
    std::uint32_t size() const { return static_cast<std::uint32_t>(refs_.size()); }
    std::size_t memoryBytes() const;

  private:
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing builds: small blocks, so that inputs fill them and reach texts of their own.
    static constexpr std::size_t kBlockSize = std::size_t{4} << 10;
    static constexpr std::size_t kRecentSize = 64;
#else
    static constexpr std::size_t kBlockSize = std::size_t{4} << 20;
    static constexpr std::size_t kRecentSize = 8192;
#endif
    // A text longer than this gets a block of its own, so that no block is left mostly empty.
    static constexpr std::size_t kOwnBlock = kBlockSize / 8;
    std::vector<std::vector<char>> blocks_;
    std::size_t current_ = 0;            // the block shorter texts go to, when blocks_ is not empty
    PagedArray<std::uint64_t> refs_;     // block << 32 | offset of a 4-byte length and the text
    std::vector<std::uint64_t> intern_;  // open addressing: hash << 32 | id + 1, 0 = free
    struct Recent {
        std::uint64_t hash = 0;
        std::uint32_t id = 0;  // id + 1, 0 = empty
    };
    std::vector<Recent> recent_;
    std::size_t internCount_ = 0;
};

}  // namespace vantrel::workbook

#include "serial/workbook/StringPool.h"

#include <cstring>
#include <stdexcept>

namespace vantrel::workbook {
namespace {

std::uint64_t hashText(std::string_view s) {
    // FNV-1a over 8-byte words, then a final mix.
    std::uint64_t h = 1469598103934665603ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
    }
    for (; i < s.size(); ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h;
}

}  // namespace

std::uint32_t StringPool::add(std::string_view text) {
    if (text.size() > 0x7fffffffu) throw std::length_error("text too long");
    if (refs_.size() >= 0xffffffffu) throw std::length_error("too many texts");
    std::size_t need = 4 + text.size();
    std::size_t at = current_;
    if (need > kOwnBlock) {
        at = blocks_.size();
        blocks_.emplace_back();
        blocks_.back().reserve(need);
    } else if (blocks_.empty() || blocks_[current_].capacity() - blocks_[current_].size() < need) {
        at = current_ = blocks_.size();
        blocks_.emplace_back();
        blocks_.back().reserve(kBlockSize);
    }
    auto& block = blocks_[at];
    std::uint64_t offset = block.size();
    auto length = static_cast<std::uint32_t>(text.size());
    const char* lp = reinterpret_cast<const char*>(&length);
    block.insert(block.end(), lp, lp + 4);
    block.insert(block.end(), text.begin(), text.end());
    refs_.push_back((std::uint64_t{at} << 32) | offset);
    return static_cast<std::uint32_t>(refs_.size() - 1);
}

std::uint32_t StringPool::intern(std::string_view text) {
    // A slot holds the upper half of the text's hash, which also places it, and its id + 1:
    // most texts that differ are told apart, and the table grows, without reading the blocks.
    if (recent_.empty()) recent_.resize(kRecentSize);
    if ((internCount_ + 1) * 2 > intern_.size()) {
        std::size_t capacity = intern_.empty() ? 1024 : intern_.size() * 2;
        std::vector<std::uint64_t> table(capacity, 0);
        for (std::uint64_t slot : intern_) {
            if (slot == 0) continue;
            std::size_t i = (slot >> 32) & (capacity - 1);
            while (table[i] != 0) i = (i + 1) & (capacity - 1);
            table[i] = slot;
        }
        intern_.swap(table);
    }
    const std::uint64_t h = hashText(text);
    // Texts that come back often (a column of a few repeated values) are found in the small
    // table of texts found again lately, which stays in the cache, before the large one.
    // A new text does not go there: most are never seen again (serial numbers).
    Recent& recent = recent_[h & (kRecentSize - 1)];
    if (recent.hash == h && recent.id != 0 && get(recent.id - 1) == text) return recent.id - 1;
    const std::uint64_t tag = h & 0xffffffff00000000ull;
    const std::size_t mask = intern_.size() - 1;
    std::size_t i = (h >> 32) & mask;
    while (intern_[i] != 0) {
        std::uint64_t slot = intern_[i];
        if ((slot & 0xffffffff00000000ull) == tag) {
            auto id = static_cast<std::uint32_t>(slot) - 1;
            if (get(id) == text) {
                recent = {h, id + 1};
                return id;
            }
        }
        i = (i + 1) & mask;
    }
    std::uint32_t id = add(text);
    intern_[i] = tag | (std::uint64_t{id} + 1);
    ++internCount_;
    return id;
}

void StringPool::dropInternTable() {
    intern_ = {};
    internCount_ = 0;
    recent_ = {};
}

std::size_t StringPool::memoryBytes() const {
    std::size_t n = refs_.memoryBytes() + intern_.capacity() * sizeof(std::uint64_t);
    for (const auto& b : blocks_) n += b.capacity();
    return n;
}

}  // namespace vantrel::workbook

#pragma once

// Writes a zip archive whose entries are stored (not compressed), with correct sizes and
// CRCs, so that a fuzzer's XML reaches the workbook parsers instead of failing in the zip layer.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::fuzzing {

class StoredZip {
  public:
    void add(std::string_view name, std::string_view data) {
        Entry e{std::string(name), static_cast<std::uint32_t>(out_.size()),
                static_cast<std::uint32_t>(data.size()),
                static_cast<std::uint32_t>(
                    crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()))};
        u32(0x04034b50);
        u16(20), u16(0), u16(0);  // version, flags, method: stored
        u16(0), u16(0x21);        // time, date
        u32(e.crc), u32(e.size), u32(e.size);
        u16(static_cast<std::uint16_t>(e.name.size())), u16(0);
        out_ += e.name;
        out_.append(data.data(), data.size());
        entries_.push_back(std::move(e));
    }

    std::string finish() {
        std::uint32_t directory = static_cast<std::uint32_t>(out_.size());
        for (const Entry& e : entries_) {
            u32(0x02014b50);
            u16(20), u16(20), u16(0), u16(0);
            u16(0), u16(0x21);
            u32(e.crc), u32(e.size), u32(e.size);
            u16(static_cast<std::uint16_t>(e.name.size())), u16(0), u16(0);
            u16(0), u16(0), u32(0);
            u32(e.offset);
            out_ += e.name;
        }
        std::uint32_t size = static_cast<std::uint32_t>(out_.size()) - directory;
        u32(0x06054b50);
        u16(0), u16(0);
        u16(static_cast<std::uint16_t>(entries_.size())),
            u16(static_cast<std::uint16_t>(entries_.size()));
        u32(size), u32(directory), u16(0);
        return std::move(out_);
    }

  private:
    struct Entry {
        std::string name;
        std::uint32_t offset, size, crc;
    };
    void u16(std::uint16_t v) {
        out_ += static_cast<char>(v & 0xff);
        out_ += static_cast<char>(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xffff));
        u16(static_cast<std::uint16_t>(v >> 16));
    }

    std::string out_;
    std::vector<Entry> entries_;
};

}  // namespace vantrel::fuzzing

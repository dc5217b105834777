#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "serial/workbook/ByteSource.h"

typedef struct zip zip_t;

namespace vantrel::workbook {

// Limits that keep a hostile package from exhausting memory or time.
struct PackageLimits {
    std::uint64_t maxEntries = 10000;
    std::uint64_t maxPartSize = std::uint64_t{4} << 30;  // 4 GiB inflated per part
    // A part may inflate to more than maxRatio times its compressed size only up to
    // ratioGrace bytes; the same holds for all the parts read, taken together, so that many
    // small parts cannot each use the grace.
    std::uint64_t ratioGrace = std::uint64_t{4} << 20;
    std::uint64_t maxRatio = 100;
};

// The zip package of an .xlsx file, held in memory. Parts are read as streams that inflate
// into the caller's buffer.
class ZipPackage {
  public:
    // Throws vantrel::Error("Unsupported document format") when bytes are no zip archive and
    // a damage message for a broken one. bytes must outlive the package.
    explicit ZipPackage(std::string_view bytes, PackageLimits limits = {});
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // True when the package holds the part (names compare without regard to case).
    bool has(const std::string& part) const;
    // A stream of the part's inflated bytes; damage (bad data, wrong size or CRC, limits)
    // is thrown as vantrel::Error naming the part.
    std::unique_ptr<ByteSource> open(const std::string& part) const;

    // Bytes of all the parts opened so far: compressed (each part once, however often it is
    // opened), and inflated up to now (every time).
    struct Totals {
        std::uint64_t compressed = 0, inflated = 0;
    };

  private:
    struct ZipDeleter {
        void operator()(zip_t* z) const;
    };
    std::unique_ptr<zip_t, ZipDeleter> zip_;
    PackageLimits limits_;
    std::shared_ptr<Totals> totals_ = std::make_shared<Totals>();
    mutable std::vector<bool> opened_;  // by entry index
};

}  // namespace vantrel::workbook

#include "serial/workbook/ZipPackage.h"

#include <zip.h>
#include <zlib.h>
#ifdef VANTREL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cstring>
#include <vector>

#include "common/Error.h"

namespace vantrel::workbook {
namespace {

[[noreturn]] void damaged(const std::string& part, const std::string& what) {
    throw Error("The workbook is damaged: " + (part.empty() ? what : part + ": " + what));
}

// "4 GiB" for the default part size limit; other limits in bytes.
std::string sizeText(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t{1} << 30) && bytes % (std::uint64_t{1} << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void tooLarge(const std::string& part, const PackageLimits& limits) {
    damaged(part, "inflates beyond the size limit of " + sizeText(limits.maxPartSize));
}

[[noreturn]] void tooCompressed(const std::string& part, const PackageLimits& limits) {
    damaged(part, "inflates more than " + std::to_string(limits.maxRatio) +
                      " times its compressed size (zip bomb)");
}

struct FileDeleter {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Inflates (or copies) the raw bytes of one entry, checking size, CRC and the limits.
class EntrySource : public ByteSource {
  public:
    EntrySource(zip_t* zip, zip_uint64_t index, const zip_stat_t& st, std::string name,
                const PackageLimits& limits, std::shared_ptr<ZipPackage::Totals> totals)
        : name_(std::move(name)),
          limits_(limits),
          totals_(std::move(totals)),
          stored_(st.comp_method == ZIP_CM_STORE),
          expected_(st.size),
          compressed_(st.comp_size),
          expectedCrc_(st.crc) {
        file_.reset(zip_fopen_index(zip, index, ZIP_FL_COMPRESSED));
        if (!file_) damaged(name_, std::string("cannot be read (") + zip_strerror(zip) + ")");
        if (!stored_) {
            std::memset(&z_, 0, sizeof z_);
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) damaged(name_, "cannot be inflated");
            zOpen_ = true;
            in_.resize(64 * 1024);
        }
    }
    ~EntrySource() override {
        if (zOpen_) inflateEnd(&z_);
    }
    const std::string& name() const override { return name_; }

    std::size_t read(char* buffer, std::size_t capacity) override {
        if (done_ || capacity == 0) return 0;
        std::size_t n = stored_ ? readStored(buffer, capacity) : readDeflated(buffer, capacity);
        produced_ += n;
        totals_->inflated += n;
#ifdef VANTREL_HAVE_LIBDEFLATE
        crc_ = libdeflate_crc32(crc_, buffer, n);  // several times faster than zlib's
#else
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(buffer), n);
#endif
        check();
        if (n == 0) finish();
        return n;
    }

  private:
    std::size_t readStored(char* buffer, std::size_t capacity) {
        zip_int64_t n = zip_fread(file_.get(), buffer, capacity);
        if (n < 0) damaged(name_, zip_file_strerror(file_.get()));
        return static_cast<std::size_t>(n);
    }

    std::size_t readDeflated(char* buffer, std::size_t capacity) {
        z_.next_out = reinterpret_cast<Bytef*>(buffer);
        z_.avail_out = static_cast<uInt>(std::min<std::size_t>(capacity, 1u << 30));
        while (z_.avail_out > 0 && !streamEnd_) {
            if (z_.avail_in == 0) {
                zip_int64_t got = zip_fread(file_.get(), in_.data(), in_.size());
                if (got < 0) damaged(name_, zip_file_strerror(file_.get()));
                if (got == 0) damaged(name_, "the compressed data ends too early");
                z_.next_in = reinterpret_cast<Bytef*>(in_.data());
                z_.avail_in = static_cast<uInt>(got);
            }
            int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                streamEnd_ = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                damaged(name_, std::string("the compressed data is invalid (") +
                                   (z_.msg ? z_.msg : "inflate error") + ")");
            }
        }
        return static_cast<std::size_t>(reinterpret_cast<char*>(z_.next_out) - buffer);
    }

    void check() const {
        if (produced_ > limits_.maxPartSize) tooLarge(name_, limits_);
        if (produced_ > limits_.ratioGrace && produced_ / limits_.maxRatio > compressed_)
            tooCompressed(name_, limits_);
        if (totals_->inflated > limits_.ratioGrace &&
            totals_->inflated / limits_.maxRatio > totals_->compressed)
            damaged(name_, "the parts read so far inflate more than " +
                               std::to_string(limits_.maxRatio) +
                               " times their compressed size (zip bomb)");
        if (produced_ > expected_) damaged(name_, "inflates to more bytes than the archive states");
    }

    void finish() {
        done_ = true;
        if (produced_ != expected_)
            damaged(name_, "inflates to fewer bytes than the archive states");
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // Fuzzing builds skip this check, so that a mutated part is parsed, not refused.
        if (crc_ != expectedCrc_) damaged(name_, "CRC error");
#else
        (void)expectedCrc_;
#endif
    }

    std::string name_;
    PackageLimits limits_;
    std::shared_ptr<ZipPackage::Totals> totals_;
    bool stored_;
    std::uint64_t expected_, compressed_;
    std::uint32_t expectedCrc_;
    std::unique_ptr<zip_file_t, FileDeleter> file_;
    z_stream z_{};
    bool zOpen_ = false;
    bool streamEnd_ = false;
    bool done_ = false;
    std::vector<char> in_;
    std::uint64_t produced_ = 0;
    std::uint32_t crc_ = 0;
};

}  // namespace

void ZipPackage::ZipDeleter::operator()(zip_t* z) const { zip_discard(z); }

ZipPackage::ZipPackage(std::string_view bytes, PackageLimits limits) : limits_(limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) {
        zip_error_fini(&error);
        throw Error("Unsupported document format");
    }
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!z) {
        int code = zip_error_code_zip(&error);
        std::string text = zip_error_strerror(&error);
        zip_source_free(src);
        zip_error_fini(&error);
        // A package that starts like a zip archive but cannot be opened as one is damaged.
        bool looksLikeZip =
            bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
        if ((code == ZIP_ER_NOZIP || code == ZIP_ER_NOENT) && !looksLikeZip)
            throw Error("Unsupported document format");
        damaged("", "the zip archive is broken (" + text + ")");
    }
    zip_error_fini(&error);
    zip_.reset(z);
    zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || static_cast<std::uint64_t>(n) > limits_.maxEntries)
        damaged("", "the zip archive has too many entries");
}

ZipPackage::~ZipPackage() = default;

bool ZipPackage::has(const std::string& part) const {
    return zip_name_locate(zip_.get(), part.c_str(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ByteSource> ZipPackage::open(const std::string& part) const {
    zip_int64_t index = zip_name_locate(zip_.get(), part.c_str(), ZIP_FL_NOCASE);
    if (index < 0) damaged(part, "the part is missing");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
        damaged(part, "cannot be read");
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & needed) != needed) damaged(part, "the archive entry is incomplete");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        damaged(part, "the part is encrypted");
    if (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)
        damaged(part, "the part uses an unsupported compression method");
    if (st.size > limits_.maxPartSize) tooLarge(part, limits_);
    if (st.size > limits_.ratioGrace && st.size / limits_.maxRatio > st.comp_size)
        tooCompressed(part, limits_);
    // A part opened again inflates again but brings no more compressed bytes: a package
    // whose sheets all name one part gets no more room than that part once.
    if (opened_.size() <= static_cast<std::size_t>(index))
        opened_.resize(static_cast<std::size_t>(index) + 1);
    if (!opened_[static_cast<std::size_t>(index)]) {
        opened_[static_cast<std::size_t>(index)] = true;
        totals_->compressed += st.comp_size;
    }
    return std::make_unique<EntrySource>(zip_.get(), static_cast<zip_uint64_t>(index), st, part,
                                         limits_, totals_);
}

}  // namespace vantrel::workbook

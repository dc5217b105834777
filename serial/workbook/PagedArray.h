#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace vantrel::workbook {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Fuzzing builds use small pages: inputs cross page boundaries, and runs stay quick.
inline constexpr unsigned kPageBits = 6;
#else
inline constexpr unsigned kPageBits = 16;
#endif

// An array of trivially copyable values kept in fixed-size pages, so that growing it never
// copies what is already stored nor leaves more than one page unused: a sheet of millions of
// cells grows without the doubling peaks of std::vector.
template <typename T, unsigned PageBits = kPageBits>
class PagedArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    static constexpr std::size_t kPageSize = std::size_t{1} << PageBits;

    PagedArray() = default;
    PagedArray(const PagedArray& o) : size_(o.size_) {
        pages_.reserve(o.pages_.size());
        for (const auto& p : o.pages_) {
            pages_.push_back(newPage());
            std::copy(p.get(), p.get() + kPageSize, pages_.back().get());
        }
    }
    PagedArray& operator=(const PagedArray& o) {
        if (this != &o) {
            PagedArray copy(o);
            *this = std::move(copy);
        }
        return *this;
    }
    PagedArray(PagedArray&&) noexcept = default;
    PagedArray& operator=(PagedArray&&) noexcept = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return pages_[i >> PageBits][i & (kPageSize - 1)]; }
    const T& operator[](std::size_t i) const { return pages_[i >> PageBits][i & (kPageSize - 1)]; }
    T& back() { return (*this)[size_ - 1]; }

    void push_back(const T& v) {
        if ((size_ & (kPageSize - 1)) == 0 && (size_ >> PageBits) == pages_.size()) addPage();
        pages_[size_ >> PageBits][size_ & (kPageSize - 1)] = v;
        ++size_;
    }
    void pop_back() { --size_; }
    void clear() {
        pages_.clear();
        size_ = 0;
    }
    // Keeps the first n values.
    void truncate(std::size_t n) {
        if (n >= size_) return;
        size_ = n;
        pages_.resize((n + kPageSize - 1) >> PageBits);
    }
    // Inserts count copies of v before position pos, moving the later values up.
    void insert(std::size_t pos, std::size_t count, const T& v) {
        std::size_t old = size_;
        for (std::size_t i = 0; i < count; ++i) push_back(v);
        for (std::size_t i = old; i > pos; --i) (*this)[i - 1 + count] = (*this)[i - 1];
        for (std::size_t i = 0; i < count; ++i) (*this)[pos + i] = v;
    }
    // Removes the values [first, last).
    void erase(std::size_t first, std::size_t last) {
        if (first >= last) return;
        std::size_t n = last - first;
        for (std::size_t i = last; i < size_; ++i) (*this)[i - n] = (*this)[i];
        truncate(size_ - n);
    }
    std::size_t memoryBytes() const { return pages_.size() * kPageSize * sizeof(T); }

  private:
    struct PageDeleter {
        void operator()(T* p) const { ::operator delete(p); }
    };
    using Page = std::unique_ptr<T[], PageDeleter>;
    // Pages are left uninitialised: every value is written before it is read.
    static Page newPage() { return Page(static_cast<T*>(::operator new(kPageSize * sizeof(T)))); }
    [[gnu::noinline]] void addPage() { pages_.push_back(newPage()); }

    std::vector<Page> pages_;
    std::size_t size_ = 0;
};

}  // namespace vantrel::workbook

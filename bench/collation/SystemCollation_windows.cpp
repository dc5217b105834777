#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/collation/SystemCollation.h"

namespace vantrel::bench {

namespace {

// A text in UTF-16 for the system: in a buffer on the stack when it fits.
class Wide {
  public:
    explicit Wide(std::string_view text) {
        if (text.empty()) return;
        const int n = static_cast<int>(text.size());
        length_ = MultiByteToWideChar(CP_UTF8, 0, text.data(), n, stack_, kStack);
        if (length_ == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            heap_.resize(static_cast<std::size_t>(
                MultiByteToWideChar(CP_UTF8, 0, text.data(), n, nullptr, 0)));
            length_ = MultiByteToWideChar(CP_UTF8, 0, text.data(), n, heap_.data(),
                                          static_cast<int>(heap_.size()));
        }
    }
    const wchar_t* data() const { return heap_.empty() ? stack_ : heap_.data(); }
    int length() const { return length_; }

  private:
    static constexpr int kStack = 128;
    wchar_t stack_[kStack];
    std::vector<wchar_t> heap_;
    int length_ = 0;
};

class WindowsCollation final : public SystemCollation {
  public:
    WindowsCollation(std::wstring locale, std::string name, DWORD flags)
        : locale_(std::move(locale)), name_(std::move(name)), flags_(flags) {}

    std::string name() const override { return name_; }

    void appendKey(std::string_view text, std::string& out) const override {
        const Wide w(text);
        const std::size_t at = out.size();
        out.resize(at + 128);
        int n = LCMapStringEx(locale_.c_str(), LCMAP_SORTKEY | flags_, w.data(), w.length(),
                              reinterpret_cast<LPWSTR>(&out[at]), 128, nullptr, nullptr, 0);
        if (n == 0) {
            // Too small a buffer: the size first, then the key.
            n = LCMapStringEx(locale_.c_str(), LCMAP_SORTKEY | flags_, w.data(), w.length(),
                              nullptr, 0, nullptr, nullptr, 0);
            out.resize(at + static_cast<std::size_t>(n));
            n = LCMapStringEx(locale_.c_str(), LCMAP_SORTKEY | flags_, w.data(), w.length(),
                              reinterpret_cast<LPWSTR>(&out[at]), n, nullptr, nullptr, 0);
        }
        // The key ends with a zero byte, which orders nothing: leave it out.
        out.resize(at + static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    }

    int compare(std::string_view a, std::string_view b) const override {
        const Wide wa(a), wb(b);
        // CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN: 1, 2, 3 (0 on failure).
        return CompareStringEx(locale_.c_str(), flags_, wa.data(), wa.length(), wb.data(),
                               wb.length(), nullptr, nullptr, 0) -
               CSTR_EQUAL;
    }

  private:
    std::wstring locale_;
    std::string name_;
    DWORD flags_;
};

}  // namespace

std::unique_ptr<SystemCollation> openSystemCollation(const std::string& locale,
                                                     Punctuation punctuation, std::string& why) {
    const std::wstring wide(locale.begin(), locale.end());
    if (!IsValidLocaleName(wide.c_str())) {
        why = "Windows knows no locale " + locale;
        return nullptr;
    }
    const DWORD flags = punctuation == Punctuation::AsSymbols ? SORT_STRINGSORT : 0;
    std::string name = locale;
    if (flags) name += " SORT_STRINGSORT";
    return std::make_unique<WindowsCollation>(wide, name, flags);
}

std::string systemDescription() {
    // Wine's ntdll has a function of its own that names its version.
    using WineVersion = const char*(CDECL*)();
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll"))
        if (auto version = reinterpret_cast<WineVersion>(
                reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))))
            return std::string("Wine ") + version() +
                   " (its own implementation of the Windows collation functions)";
    NLSVERSIONINFOEX nls{};
    nls.dwNLSVersionInfoSize = sizeof nls;
    std::string description = "Windows";
    if (GetNLSVersionEx(COMPARE_STRING, L"ro-RO", &nls)) {
        char b[64];
        std::snprintf(b, sizeof b, ", sort version %08lx",
                      static_cast<unsigned long>(nls.dwNLSVersion));
        description += b;
    }
    return description;
}

double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace vantrel::bench

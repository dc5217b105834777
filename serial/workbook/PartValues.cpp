/*
 * Reads the numbers, integers, cell references and column letters that package parts write, and
 * throws the two load failures as Error. parseNumber and parseInt each try a fast path on the
 * untrimmed text first and fall back to trimming and std::from_chars only when it fails.
 * parseReference and columnName convert between column letters and 0-based columns in opposite
 * directions.
 */
#include "serial/workbook/PartValues.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/Error.h"

namespace vantrel::workbook {

void unsupported() { throw Error("Unsupported document format"); }

void damaged(const std::string& part, const std::string& what) {
    throw Error("The workbook is damaged: " + part + ": " + what);
}

// ASCII letters only; every other byte, including UTF-8 bytes, is copied unchanged.
std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Exact when the digits fit 2^53 and the fraction has at most 22 digits, since then the
// quotient of two exact doubles is rounded once, as from_chars rounds.
const char* scanPlainDecimal(const char* p, const char* e, double& out) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = p < e && *p == '-';
    if (negative) ++p;
    std::uint64_t m = 0;
    int digits = 0, fraction = 0;
    const char* first = p;
    for (; p < e && *p >= '0' && *p <= '9'; ++p, ++digits)
        m = m * 10 + static_cast<unsigned>(*p - '0');
    // A text with no leading digit, such as "-" or ".5", is rejected.
    if (p == first) return nullptr;
    if (p < e && *p == '.') {
        const char* f = ++p;
        for (; p < e && *p >= '0' && *p <= '9'; ++p, ++digits)
            m = m * 10 + static_cast<unsigned>(*p - '0');
        fraction = static_cast<int>(p - f);
        // A trailing "." with no digits after it, as in "12.", is rejected.
        if (fraction == 0) return nullptr;
    }
    // More than 19 digits could wrap m, and a wrapped value might pass the 2^53 test, so the count
    // is checked first; leading zeros count as digits. Example: "-0.25" gives m 25 and fraction 2,
    // so 25 / 1e2 = 0.25, negated.
    if (digits > 19 || m > (std::uint64_t{1} << 53) || fraction > 22) return nullptr;
    double d = static_cast<double>(m);
    if (fraction > 0) d /= kPowers[fraction];
    out = negative ? -d : d;
    return p;
}

namespace {

bool parsePlainDecimal(std::string_view text, double& out) {
    const char* e = text.data() + text.size();
    return scanPlainDecimal(text.data(), e, out) == e;
}

}  // namespace

bool parseNumber(std::string_view text, double& out) {
    // The fast path needs the whole text to be a plain decimal; spaces, an exponent or a "+" send
    // it to the fallback.
    if (parsePlainDecimal(text, out)) return true;
    text = trim(text);
    // from_chars takes no leading "+", so it is dropped here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars reads "inf" and "nan", which the finiteness test rejects.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

bool parseInt(std::string_view text, long long& out) {
    // At most 18 digits stays below 10^18, so v cannot overflow; signed or spaced text goes to
    // from_chars.
    if (!text.empty() && text.size() <= 18) {
        long long v = 0;
        std::size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            v = v * 10 + (text[i] - '0');
        if (i == text.size()) {
            out = v;
            return true;
        }
    }
    text = trim(text);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parseReference(std::string_view ref, long long& row, long long& column) {
    std::size_t i = 0;
    column = 0;
    while (i < ref.size() &&
           ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        char c = ref[i] >= 'a' ? static_cast<char>(ref[i] - 'a' + 'A') : ref[i];
        // Letters count in bijective base 26, clamped at 1000000 so long runs cannot overflow.
        // Example: "AB12": A gives 1, B gives 1*26+2 = 28, row 12, returned as row 11 and column
        // 27.
        column = column * 26 + (c - 'A' + 1);
        if (column > 1000000) column = 1000000;
        ++i;
    }
    // Fails when there are no letters or no digits after them.
    if (i == 0 || i == ref.size()) return false;
    row = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9') return false;
        row = row * 10 + (ref[i] - '0');
        if (row > 100000000) row = 100000000;
    }
    // Row numbers start at 1, so "A0" is rejected before the shift to 0-based.
    if (row == 0) return false;
    --row;
    --column;
    return true;
}

std::string columnName(long long column) {
    std::string s;
    // Trace for 27: c = 28 gives 'B', then c = 1 gives 'A', so "AB"; a negative column gives "".
    for (long long c = column + 1; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

}  // namespace vantrel::workbook

#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vantrel::numtext {

// Numbers written and read with a full stop and no grouping, whatever the process's regional
// settings: printf and strtod follow the C library's LC_NUMERIC, which the toolkit sets from the
// environment ("1,5" under ro_RO), so the core never calls them for numbers.

namespace detail {
inline std::string write(double v, std::chars_format format, int precision) {
    // A fixed form of 1e308 with 99 decimals needs about 410 characters.
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, format, precision);
    if (ec != std::errc()) return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";
    return std::string(buf, end);
}
}  // namespace detail

// printf's "%.<precision>e": d.ddde+xx.
inline std::string scientific(double v, int precision) {
    return detail::write(v, std::chars_format::scientific, precision);
}
// printf's "%.<precision>f".
inline std::string fixed(double v, int precision) {
    return detail::write(v, std::chars_format::fixed, precision);
}
// printf's "%.<precision>g".
inline std::string general(double v, int precision) {
    return detail::write(v, std::chars_format::general, precision);
}

// The number a whole text of the forms above stands for; NaN when it is not one.
inline double parse(std::string_view s) {
    double out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::numeric_limits<double>::quiet_NaN();
    return out;
}

// The exponent of a scientific() text ("1.5e+03" gives 3).
inline int exponentOf(std::string_view scientificText) {
    const std::size_t e = scientificText.find('e');
    int out = 0;
    if (e == std::string_view::npos) return 0;
    std::size_t from = e + 1;
    if (from < scientificText.size() && scientificText[from] == '+') ++from;
    std::from_chars(scientificText.data() + from, scientificText.data() + scientificText.size(),
                    out);
    return out;
}

}  // namespace vantrel::numtext

#include "serial/workbook/NumberFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/NumberText.h"

namespace vantrel::workbook {
namespace {

// A non-negative value as decimal digits: digits[0].digits[1...] times 10^exponent, without
// trailing zeros; no digits for zero.
struct Digits {
    std::string digits;
    int exponent = 0;
};

// The decimal place of the value's first significant digit (2 for 123.4, -5 for 0.00001).
int firstPlace(double value) {
    return numtext::exponentOf(numtext::scientific(std::fabs(value), 40));
}

// |value| rounded to the decimal place 10^place (a tie away from zero, as spreadsheet
// programs round). The digits come from an expansion long enough to show the value's own
// digits well past the seventeenth, so that a tie is seen as one.
Digits roundAt(double value, int place) {
    const std::string text = numtext::scientific(std::fabs(value), 40);  // d.ddd...de[+-]x
    const std::size_t e = text.find('e');
    std::string all = text.substr(0, 1) + text.substr(2, e - 2);
    const int exponent = numtext::exponentOf(text);
    Digits out;
    if (value == 0) return out;
    const int keep = exponent - place + 1;  // digits at 10^place and above
    if (keep < 0) return out;
    out.exponent = exponent;
    out.digits = all.substr(0, static_cast<std::size_t>(keep));
    const bool up = static_cast<std::size_t>(keep) < all.size() && all[keep] >= '5';
    if (up) {
        int i = keep - 1;
        while (i >= 0 && out.digits[i] == '9') out.digits[i--] = '0';
        if (i >= 0) {
            ++out.digits[i];
        } else {  // 9.99 becomes 10.0, or nothing kept becomes one unit of the place
            out.digits.insert(out.digits.begin(), '1');
            ++out.exponent;
        }
    }
    while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
    return out;
}

bool fits(std::string_view text, int width, const NumberFit::Measure& measure) {
    return measure(text) <= width;
}

}  // namespace

std::string NumberFit::plain(double value, int decimals, std::string_view sep) {
    const Digits d = roundAt(value, -decimals);
    if (d.digits.empty()) return "0";
    std::string out = value < 0 ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent >= 0) {
        for (int i = 0; i <= d.exponent; ++i) out += i < n ? d.digits[i] : '0';
        if (n > d.exponent + 1) {
            out += sep;
            out.append(d.digits, static_cast<std::size_t>(d.exponent + 1));
        }
    } else {
        out += '0';
        out += sep;
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    }
    return out;
}

std::string NumberFit::scientific(double value, int digits, std::string_view sep) {
    if (value == 0 || !std::isfinite(value)) return "0";
    const Digits d = roundAt(value, firstPlace(value) - std::max(digits, 1) + 1);
    std::string out = value < 0 ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += sep;
        out.append(d.digits, 1);
    }
    // As a cell in general form shortens it: a signed exponent of two digits at least.
    out += d.exponent < 0 ? "E-" : "E+";
    const std::string exponent = std::to_string(std::abs(d.exponent));
    if (exponent.size() < 2) out += '0';
    out += exponent;
    return out;
}

std::string NumberFit::hashes(int width, const Measure& measure) {
    const int one = measure("#");
    if (one <= 0 || width < one) return {};
    return std::string(static_cast<std::size_t>(width / one), '#');
}

std::string NumberFit::formatted(std::string_view shown, int width, const Measure& measure) {
    if (fits(shown, width, measure)) return std::string(shown);
    return hashes(width, measure);
}

std::string NumberFit::general(double value, std::string_view shown, int width,
                               const Measure& measure, std::string_view sep) {
    if (fits(shown, width, measure)) return std::string(shown);
    if (!std::isfinite(value)) return hashes(width, measure);
    if (shown.find('E') == std::string_view::npos) {
        // Fewer decimals, as long as a digit of the value is left.
        const std::size_t at = sep.empty() ? std::string_view::npos : shown.find(sep);
        const int decimals =
            at == std::string_view::npos ? 0 : static_cast<int>(shown.size() - at - sep.size());
        for (int d = decimals - 1; d >= 0; --d) {
            const std::string text = plain(value, d, sep);
            if (text == "0") break;
            if (fits(text, width, measure)) return text;
        }
    }
    for (int digits = 14; digits >= 1; --digits) {
        const std::string text = scientific(value, digits, sep);
        if (fits(text, width, measure)) return text;
    }
    return hashes(width, measure);
}

}  // namespace vantrel::workbook

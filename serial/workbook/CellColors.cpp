/*
 * Turns colour elements of the styles part into 0xAARRGGBB values. resolve picks a base colour by
 * kind (the rgb value as written, a theme entry, or an entry of the workbook's own palette with
 * the standard one behind it) and then hands it to tinted with the spec's tint. parseRgb reads the
 * hex text of an rgb attribute, and mix blends two colours channel by channel. parseRgb, mix and
 * tinted with a non-zero tint always set alpha to 0xFF, so a result of 0 can mean "no colour".
 */
#include "serial/workbook/CellColors.h"

#include <algorithm>
#include <cmath>

namespace vantrel::workbook {
namespace {

// The standard palette of indexed colours 0-63 (8-63 are the legacy 56 colours).
constexpr Argb kStandardPalette[64] = {
    0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
    0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF,
    0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF800080, 0xFF008080, 0xFFC0C0C0, 0xFF808080,
    0xFF9999FF, 0xFF993366, 0xFFFFFFCC, 0xFFCCFFFF, 0xFF660066, 0xFFFF8080, 0xFF0066CC, 0xFFCCCCFF,
    0xFF000080, 0xFFFF00FF, 0xFFFFFF00, 0xFF00FFFF, 0xFF800080, 0xFF800000, 0xFF008080, 0xFF0000FF,
    0xFF00CCFF, 0xFFCCFFFF, 0xFFCCFFCC, 0xFFFFFF99, 0xFF99CCFF, 0xFFFF99CC, 0xFFCC99FF, 0xFFFFCC99,
    0xFF3366FF, 0xFF33CCCC, 0xFF99CC00, 0xFFFFCC00, 0xFFFF9900, 0xFFFF6600, 0xFF666699, 0xFF969696,
    0xFF003366, 0xFF339966, 0xFF003300, 0xFF333300, 0xFF993300, 0xFF993366, 0xFF333399, 0xFF333333};

// The value of one hex digit in either case, or -1 so that parseRgb rejects the whole text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

CellColors::CellColors(std::vector<Argb> theme, std::vector<Argb> indexed)
    : theme_(std::move(theme)), indexed_(std::move(indexed)) {}

// Only six or eight digits are accepted. With eight, the leading pair is shifted out of the 24
// bits that are kept, so "80FF0000" gives 0xFFFF0000.
bool CellColors::parseRgb(std::string_view text, Argb& out) {
    if (text.size() != 8 && text.size() != 6) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    // The alpha byte is not honoured by the spreadsheet programs either.
    out = 0xFF000000u | (v & 0xFFFFFFu);
    return true;
}

// A tint of 0 returns the colour untouched, alpha included.
Argb CellColors::tinted(Argb color, double tint) {
    if (tint == 0) return color;
    const double r = (color >> 16 & 0xFF) / 255.0, g = (color >> 8 & 0xFF) / 255.0,
                 b = (color & 0xFF) / 255.0;
    // To hue, lightness and saturation, the lightness moved, and back.
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    double h = 0, s = 0, l = (hi + lo) / 2;
    if (hi != lo) {
        const double d = hi - lo;
        // Saturation is the spread divided by the lightness-dependent range, which keeps it within
        // 0..1 on both sides of l = 0.5.
        s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
        if (hi == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (hi == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    // A negative tint scales lightness toward 0 and a positive one moves it toward 1 by the tint's
    // share. With l = 0.5, tint 0.4 gives 0.5*0.6+0.4 = 0.7 and tint -0.4 gives 0.3.
    l = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    l = std::clamp(l, 0.0, 1.0);
    // The usual HSL-to-RGB ramp: t is wrapped into 0..1, rises from p to q, holds at q, then falls
    // back to p.
    const auto channel = [](double p, double q, double t) {
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return p + (q - p) * 6 * t;
        if (t < 0.5) return q;
        if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    double R = l, G = l, B = l;
    // A grey (saturation 0) keeps all three channels at the new lightness.
    if (s != 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        R = channel(p, q, h + 1.0 / 3);
        G = channel(p, q, h);
        B = channel(p, q, h - 1.0 / 3);
    }
    // Each channel is clamped to 0..1 before rounding, so rounding drift can never spill into the
    // neighbouring byte.
    const auto byte = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return 0xFF000000u | byte(R) << 16 | byte(G) << 8 | byte(B);
}

// Alpha is ignored and each channel is rounded: weight 0.25 of 0 and 200 gives 150.
Argb CellColors::mix(Argb a, Argb b, double weight) {
    const auto part = [&](int shift) {
        const double v = (a >> shift & 0xFF) * weight + (b >> shift & 0xFF) * (1 - weight);
        return static_cast<std::uint32_t>(std::lround(v)) << shift;
    };
    return 0xFF000000u | part(16) | part(8) | part(0);
}

Argb CellColors::resolve(const ColorSpec& spec) const {
    Argb base = 0;
    switch (spec.kind) {
        case ColorSpec::Kind::None:
        case ColorSpec::Kind::Auto:
            return 0;
        case ColorSpec::Kind::Rgb:
            base = spec.value;
            break;
        case ColorSpec::Kind::Theme: {
            // The cell styles count the scheme's first four the other way round in pairs: 0 is
            // lt1 (the background), 1 dk1 (the text), 2 lt2, 3 dk2.
            std::uint32_t i = spec.value;
            if (i < 4) i ^= 1;
            // Past the theme's colours, the spec resolves to no colour.
            if (i >= theme_.size()) return 0;
            base = theme_[i];
            break;
        }
        case ColorSpec::Kind::Indexed:
            // The part's own palette wins where it has the entry. Past its end, the standard
            // palette covers indexes up to 63.
            if (spec.value < indexed_.size())
                base = indexed_[spec.value];
            else if (spec.value < 64)
                base = kStandardPalette[spec.value];
            else if (spec.value == 64)
                base = 0xFF000000;  // the system's text colour
            else
                return 0;  // 65: the system's background, no fill of its own
            break;
    }
    // A base of 0 stays "none" instead of being tinted into a visible colour.
    return base ? tinted(base, spec.tint) : 0;
}

}  // namespace vantrel::workbook

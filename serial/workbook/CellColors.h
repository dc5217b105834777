#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel::workbook {

// A colour as 0xAARRGGBB; 0 stands for none (every colour read has alpha 0xFF).
using Argb = std::uint32_t;

// A colour element of the styles part (fgColor, bgColor, color), as written: which of rgb,
// theme (with its tint) or indexed it names, or auto.
struct ColorSpec {
    enum class Kind : std::uint8_t { None, Rgb, Theme, Indexed, Auto };
    Kind kind = Kind::None;
    std::uint32_t value = 0;  // the rgb value, or the theme or palette index
    double tint = 0;          // -1 darkest .. 1 lightest
};

// Turns the colour elements of the styles part into colours.
class CellColors {
  public:
    // theme: the colours of the workbook's theme in the order of its colour scheme (dk1,
    // lt1, dk2, lt2, accent1..accent6, hlink, folHlink); indexed: the part's own palette
    // (empty: the standard one of 64 colours).
    CellColors(std::vector<Argb> theme, std::vector<Argb> indexed);

    // The colour, or 0 for none, auto and what cannot be resolved.
    Argb resolve(const ColorSpec& spec) const;

    // "FF00B050" or "00B050" as a colour; false when it is neither.
    static bool parseRgb(std::string_view text, Argb& out);
    // Lightens (tint > 0) or darkens (tint < 0) a colour in its luminance, as the spreadsheet
    // programs apply a tint.
    static Argb tinted(Argb color, double tint);
    // The mix of a and b, weight of a from 0 to 1.
    static Argb mix(Argb a, Argb b, double weight);

  private:
    std::vector<Argb> theme_;
    std::vector<Argb> indexed_;
};

}  // namespace vantrel::workbook

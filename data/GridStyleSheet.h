#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// A colour as 0xRRGGBB.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;

    static constexpr Rgb fromHex(std::uint32_t rgb) {
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)};
    }
    bool operator==(const Rgb&) const = default;
};

// One style of the grid: what is not set is the grid's default.
struct GridStyle {
    std::optional<Rgb> background;
    std::optional<Rgb> textColor;
    std::string fontFamily;  // empty: the grid's default font
    int fontPixelHeight = 0;
    bool bold = false;
};

// The styles of a data grid's table view, one per element of the view.
struct GridTableViewStyleSheet {
    std::string caption;
    GridStyle background;
    GridStyle content;
    GridStyle contentEven;
    GridStyle contentOdd;
    GridStyle filterBox;
    GridStyle incSearch;
    GridStyle footer;
    GridStyle group;
    GridStyle groupByBox;
    GridStyle header;
    GridStyle inactive;
    GridStyle indicator;
    GridStyle preview;
    GridStyle selection;
};

}  // namespace vantrel

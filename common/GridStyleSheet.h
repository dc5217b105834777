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

// One style of the data grid: a background colour, a text colour and a font; what is not set
// is the grid's default.
struct GridStyle {
    std::optional<Rgb> background;
    std::optional<Rgb> textColor;
    std::string fontFamily;   // empty: the grid's font
    int fontPixelHeight = 0;  // with a family: 0 keeps the family's default size
    bool bold = false;        // with a family

    bool operator==(const GridStyle&) const = default;
};

// The fourteen styles of a data grid's table view, one per element of the view. The data
// module holds the program's sheet; the grid paints with it.
struct GridStyleSheet {
    std::string caption;
    GridStyle background;   // the area below the last row
    GridStyle content;      // cells
    GridStyle contentEven;  // cells of even rows (the first row is row 0)
    GridStyle contentOdd;   // cells of odd rows
    GridStyle filterBox;    // the bar describing the active filter
    GridStyle incSearch;    // text found by incremental search
    GridStyle footer;       // the footer bar
    GridStyle group;        // group rows
    GridStyle groupByBox;   // the box headers are dragged into
    GridStyle header;       // column headers
    GridStyle inactive;     // the selection while the grid has no focus
    GridStyle indicator;    // the indicator column
    GridStyle preview;      // preview lines
    GridStyle selection;    // selected rows while the grid has focus
};

}  // namespace vantrel

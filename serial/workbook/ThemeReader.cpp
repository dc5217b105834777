#include "serial/workbook/ThemeReader.h"

#include <array>

#include "serial/workbook/XmlReader.h"

namespace vantrel::workbook {

std::vector<Argb> ThemeReader::read(const ZipPackage& zip, const std::string& part,
                                    LoadState& state) {
    static constexpr std::array<std::string_view, 12> kNames = {
        "dk1",     "lt1",     "dk2",     "lt2",     "accent1", "accent2",
        "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
    state.part = &part;
    auto src = zip.open(part);
    XmlReader xml(*src);
    std::vector<Argb> colors(kNames.size(), 0);
    int schemeDepth = 0;  // the depth of clrScheme's start, 0 outside it
    int current = -1;     // the scheme colour being read
    for (XmlReader::Token t = xml.next(); t != XmlReader::Token::Eof; t = xml.next()) {
        const std::string_view n = xml.name();
        if (t == XmlReader::Token::End) {
            if (schemeDepth > 0 && n == "clrScheme" && xml.depth() < schemeDepth) break;
            continue;
        }
        if (t != XmlReader::Token::Start) continue;
        if (schemeDepth == 0) {
            if (n == "clrScheme") schemeDepth = xml.depth();
        } else if (xml.depth() == schemeDepth + 1) {
            current = -1;
            for (std::size_t i = 0; i < kNames.size(); ++i)
                if (n == kNames[i]) current = static_cast<int>(i);
        } else if (xml.depth() == schemeDepth + 2 && current >= 0) {
            // srgbClr val="4472C4", or sysClr with the colour it last had.
            std::string_view v;
            Argb c = 0;
            if (((n == "srgbClr" && xml.attribute("val", v)) ||
                 (n == "sysClr" && xml.attribute("lastClr", v))) &&
                CellColors::parseRgb(v, c))
                colors[static_cast<std::size_t>(current)] = c;
        }
    }
    return colors;
}

}  // namespace vantrel::workbook

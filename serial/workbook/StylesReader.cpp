/*
 * Reads a workbook's styles part into a list of cell styles, one for each xf of cellXfs, and
 * optionally the default font size. One pass over the XML tokens sets flags for the list being
 * read (fonts, borders, fills, cellXfs). It records the fonts, borders, fills, indexed palette and
 * custom number formats as written, while each xf keeps only its fill, font and border ids. After
 * the pass the palette is complete, so colours are resolved and each style copies its fill colour,
 * font and borders by id; an id out of range leaves that part at its default. Each record is
 * charged to the load state, and more than a million of one kind goes to damaged().
 */
#include "serial/workbook/StylesReader.h"

#include <algorithm>
#include <unordered_map>

#include "serial/workbook/NumberFormatClassifier.h"
#include "serial/workbook/PartValues.h"
#include "serial/workbook/XmlReader.h"

namespace vantrel::workbook {
namespace {

// A fill of the fills list as written: its pattern and colours, or a gradient's stops.
struct FillSpec {
    // An empty pattern marks a gradient, and fillColor() then reads stops instead of fg and bg; a
    // fill with neither patternFill nor stops also ends up here and paints 0.
    std::string pattern;  // patternType; empty for a gradient
    ColorSpec fg, bg;
    std::vector<ColorSpec> stops;
};

// The first of rgb, theme, indexed and auto that parses and is in range wins; theme="70" fails the
// range check and falls through to indexed. Tint is read only when a kind was found and is
// clamped, so tint="-3" becomes -1.
ColorSpec readColor(XmlReader& xml) {
    ColorSpec c;
    std::string_view v;
    long long i = 0;
    Argb rgb = 0;
    if (xml.attribute("rgb", v) && CellColors::parseRgb(v, rgb)) {
        c.kind = ColorSpec::Kind::Rgb;
        c.value = rgb;
    } else if (xml.attribute("theme", v) && parseInt(v, i) && i >= 0 && i < 64) {
        c.kind = ColorSpec::Kind::Theme;
        c.value = static_cast<std::uint32_t>(i);
    } else if (xml.attribute("indexed", v) && parseInt(v, i) && i >= 0 && i < 256) {
        c.kind = ColorSpec::Kind::Indexed;
        c.value = static_cast<std::uint32_t>(i);
    } else if (xml.attribute("auto", v) && isTrue(v)) {
        c.kind = ColorSpec::Kind::Auto;
    }
    double tint = 0;
    if (c.kind != ColorSpec::Kind::None && xml.attribute("tint", v) && parseNumber(v, tint))
        c.tint = std::clamp(tint, -1.0, 1.0);
    return c;
}

// How much of the pattern colour a pattern shows over the background colour.
double patternShare(std::string_view pattern) {
    if (pattern == "gray0625") return 0.0625;
    if (pattern == "gray125") return 0.125;
    // Every name beginning with light (lightHorizontal, lightGrid and the rest) gets 0.25, and
    // none of them reaches the darkGray test.
    if (pattern == "lightGray" || pattern.substr(0, 5) == "light") return 0.25;
    if (pattern == "darkGray") return 0.75;
    return 0.5;  // mediumGray and the dark stripes, grids and trellis
}

// The colour a fill paints, 0 for none.
Argb fillColor(const FillSpec& f, const CellColors& colors) {
    if (f.pattern.empty()) {  // a gradient: the middle of its first and last colours
        // Both ends nonzero give an even mix; if one resolves to 0 the other is used alone, and a
        // single stop mixes with itself.
        if (f.stops.empty()) return 0;
        const Argb a = colors.resolve(f.stops.front()), b = colors.resolve(f.stops.back());
        return a && b ? CellColors::mix(a, b, 0.5) : (a ? a : b);
    }
    if (f.pattern == "none") return 0;
    // A pattern without colours of its own draws black on white.
    const Argb fg = f.fg.kind == ColorSpec::Kind::None ? 0xFF000000 : colors.resolve(f.fg);
    if (f.pattern == "solid") return fg;
    const Argb bg = f.bg.kind == ColorSpec::Kind::None ? 0xFFFFFFFF : colors.resolve(f.bg);
    // gray125 with no colours gives black at 0.125 over white; a colour that resolves to 0 falls
    // back to the same black or white.
    return CellColors::mix(fg ? fg : 0xFF000000, bg ? bg : 0xFFFFFFFF, patternShare(f.pattern));
}

// A font of the fonts list as written.
struct FontSpec {
    bool bold = false, italic = false, underline = false, strike = false;
    double size = 0;
    ColorSpec color;
};

// A border of the borders list: left, right, top, bottom.
struct BorderSpec {
    // Indexed as sideOf() numbers the sides.
    CellStyle::Line line[4] = {};
    ColorSpec color[4];
};

// A child element of a font that is on unless val says otherwise (<b/>, <i val="0"/>).
bool flagOn(XmlReader& xml) {
    std::string_view v;
    // No val means on; only "0", "false" and "none" turn the flag off ("none" is how <u> is
    // switched off), so val="1" or any other text is on.
    return !xml.attribute("val", v) || (v != "0" && v != "false" && v != "none");
}

CellStyle::Line lineOf(std::string_view s) {
    using L = CellStyle::Line;
    static const std::pair<std::string_view, L> names[] = {
        {"thin", L::Thin},
        {"medium", L::Medium},
        {"thick", L::Thick},
        {"dashed", L::Dashed},
        {"dotted", L::Dotted},
        {"double", L::Double},
        {"hair", L::Hair},
        {"mediumDashed", L::MediumDashed},
        {"dashDot", L::DashDot},
        {"mediumDashDot", L::MediumDashDot},
        {"dashDotDot", L::DashDotDot},
        {"mediumDashDotDot", L::MediumDashDotDot},
        {"slantDashDot", L::SlantDashDot}};
    // Any other style name, "none" included, gives None.
    for (const auto& [name, line] : names)
        if (s == name) return line;
    return L::None;
}

int sideOf(std::string_view n) {
    // start and end are taken as left and right; diagonal and any other name give -1, which the
    // loop ignores.
    if (n == "left" || n == "start") return 0;
    if (n == "right" || n == "end") return 1;
    if (n == "top") return 2;
    if (n == "bottom") return 3;
    return -1;
}

}  // namespace

std::vector<CellStyle> StylesReader::read(const ZipPackage& zip, const std::string& part,
                                          LoadState& state, const std::vector<Argb>& theme,
                                          double* defaultFontSize) {
    state.part = &part;
    auto src = zip.open(part);
    XmlReader xml(*src);
    // Custom number formats by numFmtId; a repeated id replaces the earlier code. An xf finds only
    // codes whose numFmt came before it in the part.
    std::unordered_map<long long, std::string> custom;
    std::vector<CellStyle> styles;
    // fillIds and fontBorderIds stay parallel to styles, one entry pushed for each xf.
    std::vector<long long> fillIds;  // of each style
    std::vector<FillSpec> fills;
    std::vector<Argb> indexed;
    std::vector<FontSpec> fonts;
    std::vector<BorderSpec> borders;
    std::vector<std::pair<long long, long long>> fontBorderIds;  // of each style
    bool inFonts = false, inBorders = false;
    // Reset on the side's end tag, so a color after the side closes is not given to it.
    int side = -1;  // the border side being read
    bool inCellXfs = false, inXf = false, inFills = false, inStop = false;
    for (XmlReader::Token t = xml.next(); t != XmlReader::Token::Eof; t = xml.next()) {
        std::string_view n = xml.name(), v;
        if (t == XmlReader::Token::Start) {
            if (n == "fonts") {
                inFonts = true;
            } else if (inFonts && n == "font") {
                fonts.emplace_back();
                state.charge(sizeof(FontSpec));
                if (fonts.size() > 1000000) damaged(part, "too many fonts");
            } else if (inFonts && !fonts.empty() && (n == "b" || n == "i" || n == "strike")) {
                (n == "b"   ? fonts.back().bold
                 : n == "i" ? fonts.back().italic
                            : fonts.back().strike) = flagOn(xml);
            } else if (inFonts && !fonts.empty() && n == "u") {
                fonts.back().underline = flagOn(xml);
            } else if (inFonts && !fonts.empty() && n == "sz") {
                double d = 0;
                if (xml.attribute("val", v) && parseNumber(v, d) && d > 0 && d < 1000)
                    fonts.back().size = d;
            } else if (inFonts && !fonts.empty() && n == "color") {
                fonts.back().color = readColor(xml);
            } else if (n == "borders") {
                inBorders = true;
            } else if (inBorders && n == "border") {
                borders.emplace_back();
                state.charge(sizeof(BorderSpec));
                if (borders.size() > 1000000) damaged(part, "too many borders");
            } else if (inBorders && !borders.empty() && sideOf(n) >= 0) {
                side = sideOf(n);
                if (xml.attribute("style", v)) borders.back().line[side] = lineOf(v);
            } else if (inBorders && !borders.empty() && side >= 0 && n == "color") {
                borders.back().color[side] = readColor(xml);
            } else if (n == "fills") {
                inFills = true;
            } else if (inFills && n == "fill") {
                fills.emplace_back();
                state.charge(sizeof(FillSpec));
                if (fills.size() > 1000000) damaged(part, "too many fills");
            } else if (inFills && !fills.empty() && n == "patternFill") {
                // The pattern names are short; a longer one is no pattern the fill knows.
                fills.back().pattern =
                    !xml.attribute("patternType", v) ? "none" : std::string(v.substr(0, 32));
            } else if (inFills && !fills.empty() && n == "fgColor") {
                fills.back().fg = readColor(xml);
            } else if (inFills && !fills.empty() && n == "bgColor") {
                fills.back().bg = readColor(xml);
            } else if (inFills && !fills.empty() && n == "stop") {
                inStop = true;
            } else if (inStop && n == "color" && fills.back().stops.size() < 64) {
                fills.back().stops.push_back(readColor(xml));
                state.charge(sizeof(ColorSpec));
            } else if (n == "rgbColor") {  // colors/indexedColors: the part's own palette
                Argb c = 0;
                // Only valid entries are appended, so a malformed rgbColor shifts every later
                // index down by one.
                if (indexed.size() < 256 && xml.attribute("rgb", v) && CellColors::parseRgb(v, c))
                    indexed.push_back(c);
            } else if (n == "numFmt") {
                long long id;
                if (xml.attribute("numFmtId", v) && parseInt(v, id) &&
                    xml.attribute("formatCode", v)) {
                    // A code longer than any a spreadsheet program writes is cut short.
                    custom[id] = std::string(v.substr(0, 1024));
                    // The second lookup finds the entry just stored, so the charge covers the
                    // kept, possibly shortened, code.
                    state.charge(64 + custom[id].size());  // a node of the map
                }
            } else if (n == "cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && n == "xf") {
                inXf = true;
                CellStyle s;
                long long id = 0;
                // An xf without a usable numFmtId keeps CellStyle's default format and class.
                if (xml.attribute("numFmtId", v) && parseInt(v, id)) {
                    auto it = custom.find(id);
                    if (it != custom.end()) {
                        s.numberClass = NumberFormatClassifier::classify(it->second);
                        s.format = it->second;
                    } else {
                        // The clamp keeps a huge id from overflowing int: 5000000000 becomes 1000,
                        // and a negative id becomes -1.
                        const int builtin = static_cast<int>(std::clamp(id, -1LL, 1000LL));
                        s.numberClass = NumberFormatClassifier::builtin(builtin);
                        s.format = NumberFormatClassifier::builtinCode(builtin);
                        // Builtins 14 and 22 are the date formats flagged as regional.
                        s.regionalDate = builtin == 14 || builtin == 22;
                    }
                }
                long long fillId = -1, fontId = -1, borderId = -1;
                // Any missing or unparsable id stays -1, which the lookups after the loop skip.
                if (!(xml.attribute("fillId", v) && parseInt(v, fillId))) fillId = -1;
                if (!(xml.attribute("fontId", v) && parseInt(v, fontId))) fontId = -1;
                if (!(xml.attribute("borderId", v) && parseInt(v, borderId))) borderId = -1;
                fontBorderIds.emplace_back(fontId, borderId);
                styles.push_back(s);
                fillIds.push_back(fillId);
                state.charge(2 * sizeof(CellStyle) + sizeof(long long) + s.format.size());
                if (styles.size() > 1000000) damaged(part, "too many cell styles");
            } else if (inXf && n == "alignment") {
                CellStyle& st = styles.back();
                using H = CellStyle::Horizontal;
                using V = CellStyle::Vertical;
                if (xml.attribute("horizontal", v)) {
                    static const std::pair<std::string_view, H> hs[] = {
                        {"left", H::Left},
                        {"center", H::Center},
                        {"right", H::Right},
                        {"fill", H::Fill},
                        {"justify", H::Justify},
                        {"centerContinuous", H::CenterContinuous},
                        {"distributed", H::Distributed}};
                    // An unknown name leaves the default; at most one entry can match.
                    for (const auto& [name, h] : hs)
                        if (v == name) st.horizontal = h;
                }
                if (xml.attribute("vertical", v)) {
                    static const std::pair<std::string_view, V> vs[] = {
                        {"top", V::Top},
                        {"center", V::Center},
                        {"justify", V::Justify},
                        {"distributed", V::Distributed}};
                    for (const auto& [name, vert] : vs)
                        if (v == name) st.vertical = vert;
                }
                if (xml.attribute("wrapText", v)) st.wrap = isTrue(v);
                long long indent = 0;
                if (xml.attribute("indent", v) && parseInt(v, indent))
                    st.indent = static_cast<std::uint8_t>(std::clamp(indent, 0LL, 250LL));
            } else if (inXf && n == "protection") {
                if (xml.attribute("locked", v)) styles.back().locked = isTrue(v);
            }
        } else if (t == XmlReader::Token::End) {
            if (n == "cellXfs") inCellXfs = false;
            if (n == "xf") inXf = false;
            if (n == "fills") inFills = false;
            if (n == "fonts") inFonts = false;
            if (n == "borders") inBorders = false;
            if (sideOf(n) >= 0) side = -1;
            // inStop is cleared only here, so a color is taken as a stop only between stop tags.
            if (n == "stop") inStop = false;
        }
    }
    // The palette comes after the styles in the part, so the colours are known only now.
    const CellColors colors(theme, std::move(indexed));
    std::vector<Argb> fillColors;
    fillColors.reserve(fills.size());
    for (const FillSpec& f : fills) fillColors.push_back(fillColor(f, colors));
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const long long id = fillIds[i];
        // A fill id out of range, or -1, leaves the style's fill at its default.
        if (id >= 0 && static_cast<std::size_t>(id) < fillColors.size())
            styles[i].fill = fillColors[static_cast<std::size_t>(id)];
    }
    for (std::size_t i = 0; i < styles.size(); ++i) {
        CellStyle& st = styles[i];
        const auto [fontId, borderId] = fontBorderIds[i];
        // Font size is copied as read, 0 when the font had no valid sz.
        if (fontId >= 0 && static_cast<std::size_t>(fontId) < fonts.size()) {
            const FontSpec& f = fonts[static_cast<std::size_t>(fontId)];
            st.bold = f.bold;
            st.italic = f.italic;
            st.underline = f.underline;
            st.strike = f.strike;
            st.fontSize = static_cast<float>(f.size);
            st.fontColor = colors.resolve(f.color);
        }
        if (borderId >= 0 && static_cast<std::size_t>(borderId) < borders.size()) {
            const BorderSpec& b = borders[static_cast<std::size_t>(borderId)];
            for (int k = 0; k < 4; ++k) {
                st.borders[k].line = b.line[k];
                st.borders[k].color =
                    b.line[k] == CellStyle::Line::None ? 0 : colors.resolve(b.color[k]);
            }
        }
    }
    if (defaultFontSize)
        *defaultFontSize = !fonts.empty() && fonts[0].size > 0 ? fonts[0].size : 11;
    // A part without cellXfs still yields one default style, so style index 0 is always valid.
    if (styles.empty()) styles.push_back({});
    return styles;
}

}  // namespace vantrel::workbook

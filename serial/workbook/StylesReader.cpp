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
    std::string pattern;  // patternType; empty for a gradient
    ColorSpec fg, bg;
    std::vector<ColorSpec> stops;
};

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
    if (pattern == "lightGray" || pattern.substr(0, 5) == "light") return 0.25;
    if (pattern == "darkGray") return 0.75;
    return 0.5;  // mediumGray and the dark stripes, grids and trellis
}

// The colour a fill paints, 0 for none.
Argb fillColor(const FillSpec& f, const CellColors& colors) {
    if (f.pattern.empty()) {  // a gradient: the middle of its first and last colours
        if (f.stops.empty()) return 0;
        const Argb a = colors.resolve(f.stops.front()), b = colors.resolve(f.stops.back());
        return a && b ? CellColors::mix(a, b, 0.5) : (a ? a : b);
    }
    if (f.pattern == "none") return 0;
    // A pattern without colours of its own draws black on white.
    const Argb fg = f.fg.kind == ColorSpec::Kind::None ? 0xFF000000 : colors.resolve(f.fg);
    if (f.pattern == "solid") return fg;
    const Argb bg = f.bg.kind == ColorSpec::Kind::None ? 0xFFFFFFFF : colors.resolve(f.bg);
    return CellColors::mix(fg ? fg : 0xFF000000, bg ? bg : 0xFFFFFFFF, patternShare(f.pattern));
}

}  // namespace

std::vector<CellStyle> StylesReader::read(const ZipPackage& zip, const std::string& part,
                                          LoadState& state, const std::vector<Argb>& theme) {
    state.part = &part;
    auto src = zip.open(part);
    XmlReader xml(*src);
    std::unordered_map<long long, std::string> custom;
    std::vector<CellStyle> styles;
    std::vector<long long> fillIds;  // of each style
    std::vector<FillSpec> fills;
    std::vector<Argb> indexed;
    bool inCellXfs = false, inXf = false, inFills = false, inStop = false;
    for (XmlReader::Token t = xml.next(); t != XmlReader::Token::Eof; t = xml.next()) {
        std::string_view n = xml.name(), v;
        if (t == XmlReader::Token::Start) {
            if (n == "fills") {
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
                if (indexed.size() < 256 && xml.attribute("rgb", v) && CellColors::parseRgb(v, c))
                    indexed.push_back(c);
            } else if (n == "numFmt") {
                long long id;
                if (xml.attribute("numFmtId", v) && parseInt(v, id) &&
                    xml.attribute("formatCode", v)) {
                    // A code longer than any a spreadsheet program writes is cut short.
                    custom[id] = std::string(v.substr(0, 1024));
                    state.charge(64 + custom[id].size());  // a node of the map
                }
            } else if (n == "cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && n == "xf") {
                inXf = true;
                CellStyle s;
                long long id = 0;
                if (xml.attribute("numFmtId", v) && parseInt(v, id)) {
                    auto it = custom.find(id);
                    if (it != custom.end()) {
                        s.numberClass = NumberFormatClassifier::classify(it->second);
                        s.format = it->second;
                    } else {
                        const int builtin = static_cast<int>(std::clamp(id, -1LL, 1000LL));
                        s.numberClass = NumberFormatClassifier::builtin(builtin);
                        s.format = NumberFormatClassifier::builtinCode(builtin);
                        s.regionalDate = builtin == 14 || builtin == 22;
                    }
                }
                long long fillId = -1;
                if (!(xml.attribute("fillId", v) && parseInt(v, fillId))) fillId = -1;
                styles.push_back(s);
                fillIds.push_back(fillId);
                state.charge(2 * sizeof(CellStyle) + sizeof(long long) + s.format.size());
                if (styles.size() > 1000000) damaged(part, "too many cell styles");
            } else if (inXf && n == "protection") {
                if (xml.attribute("locked", v)) styles.back().locked = isTrue(v);
            }
        } else if (t == XmlReader::Token::End) {
            if (n == "cellXfs") inCellXfs = false;
            if (n == "xf") inXf = false;
            if (n == "fills") inFills = false;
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
        if (id >= 0 && static_cast<std::size_t>(id) < fillColors.size())
            styles[i].fill = fillColors[static_cast<std::size_t>(id)];
    }
    if (styles.empty()) styles.push_back({});
    return styles;
}

}  // namespace vantrel::workbook

#include "serial/workbook/StylesReader.h"

#include <algorithm>
#include <unordered_map>

#include "serial/workbook/NumberFormatClassifier.h"
#include "serial/workbook/PartValues.h"
#include "serial/workbook/XmlReader.h"

namespace vantrel::workbook {

std::vector<CellStyle> StylesReader::read(const ZipPackage& zip, const std::string& part,
                                          LoadState& state) {
    state.part = &part;
    auto src = zip.open(part);
    XmlReader xml(*src);
    std::unordered_map<long long, NumberClass> custom;
    std::vector<CellStyle> styles;
    bool inCellXfs = false, inXf = false;
    for (XmlReader::Token t = xml.next(); t != XmlReader::Token::Eof; t = xml.next()) {
        std::string_view n = xml.name(), v;
        if (t == XmlReader::Token::Start) {
            if (n == "numFmt") {
                long long id;
                if (xml.attribute("numFmtId", v) && parseInt(v, id) &&
                    xml.attribute("formatCode", v)) {
                    custom[id] = NumberFormatClassifier::classify(v);
                    state.charge(64);  // a node of the map
                }
            } else if (n == "cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && n == "xf") {
                inXf = true;
                CellStyle s;
                long long id = 0;
                if (xml.attribute("numFmtId", v) && parseInt(v, id)) {
                    auto it = custom.find(id);
                    s.numberClass = it != custom.end()
                                        ? it->second
                                        : NumberFormatClassifier::builtin(
                                              static_cast<int>(std::clamp(id, -1LL, 1000LL)));
                }
                styles.push_back(s);
                state.charge(2 * sizeof(CellStyle));
                if (styles.size() > 1000000) damaged(part, "too many cell styles");
            } else if (inXf && n == "protection") {
                if (xml.attribute("locked", v)) styles.back().locked = isTrue(v);
            }
        } else if (t == XmlReader::Token::End) {
            if (n == "cellXfs") inCellXfs = false;
            if (n == "xf") inXf = false;
        }
    }
    if (styles.empty()) styles.push_back({});
    return styles;
}

}  // namespace vantrel::workbook

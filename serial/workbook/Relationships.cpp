/*
 * Reads a part's .rels part into a map from relationship id to its type and resolved target, and
 * holds the part-name arithmetic this needs: the .rels name of a part, a part's directory and
 * target resolution. read streams the XML, skips external entries and those missing Id, Type or
 * Target, and charges each kept entry against the load's memory.
 */
#include "serial/workbook/Relationships.h"

#include <vector>

#include "serial/workbook/XmlReader.h"

namespace vantrel::workbook {

std::string Relationships::directoryOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    // A part at the package root has no directory, so the result is "".
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string Relationships::partFor(const std::string& part) {
    std::string dir = directoryOf(part);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a root part "a.xml" gives
    // "_rels/a.xml.rels".
    return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

std::string Relationships::resolve(const std::string& baseDir, std::string_view target) {
    // A target starting with "/" is relative to the package root, so baseDir is dropped.
    std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                : baseDir + std::string(target);
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The <= lets the segment after the last slash be read as well.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        // ".." above the root is ignored, and empty and "." segments are dropped, so "xl/" +
        // "../media/a.png" gives "media/a.png", never a leading "/".
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

std::map<std::string, Relationship> Relationships::read(const ZipPackage& zip,
                                                        const std::string& relsPart,
                                                        const std::string& sourceDir,
                                                        LoadState& state, const Filter& keep) {
    std::map<std::string, Relationship> rels;
    if (!zip.has(relsPart)) return rels;
    // Named in messages while it is read; the name's string lives only as long as this call.
    struct PartScope {
        LoadState& state;
        const std::string* before;
        // Restores the previous part name even when reading throws.
        ~PartScope() { state.part = before; }
    } scope{state, state.part};
    state.part = &relsPart;
    auto src = zip.open(relsPart);
    XmlReader xml(*src);
    for (XmlReader::Token t = xml.next(); t != XmlReader::Token::Eof; t = xml.next()) {
        if (t != XmlReader::Token::Start || xml.name() != "Relationship") continue;
        std::string_view id, type, target, mode;
        xml.attribute("TargetMode", mode);
        if (mode == "External") continue;
        if (!xml.attribute("Id", id)) continue;
        std::string idText(id);
        if (!xml.attribute("Type", type)) continue;
        std::size_t slash = type.rfind('/');
        Relationship r;
        r.type = slash == std::string_view::npos ? type : type.substr(slash + 1);
        // The filter runs before Target is read and resolved, so rejected entries cost no
        // resolution or charge.
        if (!keep(idText, r.type)) continue;
        if (!xml.attribute("Target", target)) continue;
        r.target = resolve(sourceDir, target);
        // A map node with its three strings.
        state.charge(128 + idText.size() + r.type.size() + r.target.size());
        // On a duplicate Id the first entry stays in the map.
        rels.emplace(std::move(idText), std::move(r));
    }
    return rels;
}

}  // namespace vantrel::workbook

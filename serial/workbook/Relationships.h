#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "serial/workbook/LoadState.h"
#include "serial/workbook/ZipPackage.h"

namespace vantrel::workbook {

// One internal relationship of a package part.
struct Relationship {
    std::string type;    // the last segment of the type URI, e.g. "worksheet"
    std::string target;  // resolved part name
};

// The relationships of a package part (the .rels part that describes it), by id; external
// targets are left out.
class Relationships {
  public:
    // Which relationships to keep, by id and type (the type URI's last segment).
    using Filter = std::function<bool(std::string_view id, std::string_view type)>;

    // Reads the relationships part relsPart, whose targets are relative to sourceDir, and
    // keeps those the filter takes; an absent part gives none. What they take counts
    // against the load's memory.
    static std::map<std::string, Relationship> read(const ZipPackage& zip,
                                                    const std::string& relsPart,
                                                    const std::string& sourceDir, LoadState& state,
                                                    const Filter& keep);
    // The relationships part that describes part, e.g. "xl/_rels/workbook.xml.rels".
    static std::string partFor(const std::string& part);
    // The directory of a part name, with its trailing "/".
    static std::string directoryOf(const std::string& part);
    // Resolves a relationship target against the directory of its source part.
    static std::string resolve(const std::string& baseDir, std::string_view target);
};

}  // namespace vantrel::workbook

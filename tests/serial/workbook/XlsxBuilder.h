#pragma once

// Writes small .xlsx packages from XML strings, so that each test case shows its own parts.

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::testing {

// Zips the parts (name -> content) into the bytes of a package.
inline std::string zipParts(const std::map<std::string, std::string>& parts, bool store = false) {
    char path[] = "/tmp/vantrel-xlsx-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    close(fd);
    int err = 0;
    zip_t* z = zip_open(path, ZIP_TRUNCATE | ZIP_CREATE, &err);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [name, content] : parts) {
        zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_int64_t i = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (i < 0) throw std::runtime_error("zip_file_add");
        if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0) throw std::runtime_error("zip_close");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    return ss.str();
}

inline std::string writeTempFile(const std::string& bytes, const std::string& suffix = ".xlsx") {
    std::string pattern = "/tmp/vantrel-book-XXXXXX" + suffix;
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::runtime_error("mkstemps");
    if (!bytes.empty() &&
        write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("write");
    close(fd);
    return path.data();
}

// A workbook package made of worksheets given as the children of their <worksheet>.
class XlsxBuilder {
  public:
    // attributes go into the workbook's <sheet> element, e.g. state="hidden".
    XlsxBuilder& sheet(const std::string& name, const std::string& body,
                       const std::string& attributes = "") {
        sheets_.push_back({name, body, attributes});
        return *this;
    }
    // XML placed in <workbook> before <sheets> (workbookPr, bookViews).
    XlsxBuilder& workbookExtra(const std::string& xml) {
        workbookExtra_ = xml;
        return *this;
    }
    // The inner XML of each <si>, e.g. "<t>abc</t>".
    XlsxBuilder& sharedStrings(const std::vector<std::string>& items) {
        shared_ = items;
        hasShared_ = true;
        return *this;
    }
    // The children of <styleSheet> (numFmts, cellXfs).
    XlsxBuilder& styles(const std::string& xml) {
        styles_ = xml;
        return *this;
    }
    // Replaces or adds a part as written.
    XlsxBuilder& part(const std::string& name, const std::string& content) {
        overrides_[name] = content;
        return *this;
    }
    XlsxBuilder& without(const std::string& name) {
        removed_.push_back(name);
        return *this;
    }

    std::map<std::string, std::string> parts() const {
        const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        const std::string rns =
            "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
        std::map<std::string, std::string> p;
        p["[Content_Types].xml"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
        p["_rels/.rels"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" +
                           pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rns +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
        std::string wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns +
                         "\" xmlns:r=\"" + rns + "\">" + workbookExtra_ + "<sheets>";
        std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"" + pkg + "\">";
        for (std::size_t i = 0; i < sheets_.size(); ++i) {
            std::string n = std::to_string(i + 1);
            wb += "<sheet name=\"" + sheets_[i].name + "\" sheetId=\"" + n + "\" " +
                  sheets_[i].attributes + " r:id=\"rId" + n + "\"/>";
            rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rns +
                    "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
            p["xl/worksheets/sheet" + n + ".xml"] =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                "\" xmlns:r=\"" + rns + "\">" + sheets_[i].body + "</worksheet>";
        }
        wb += "</sheets></workbook>";
        rels += "<Relationship Id=\"rIdS\" Type=\"" + rns + "/styles\" Target=\"styles.xml\"/>";
        if (hasShared_)
            rels += "<Relationship Id=\"rIdT\" Type=\"" + rns +
                    "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        rels += "</Relationships>";
        p["xl/workbook.xml"] = wb;
        p["xl/_rels/workbook.xml.rels"] = rels;
        p["xl/styles.xml"] =
            "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns + "\">" +
            (styles_.empty() ? "<cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs>" : styles_) +
            "</styleSheet>";
        if (hasShared_) {
            std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">";
            for (const auto& si : shared_) sst += "<si>" + si + "</si>";
            p["xl/sharedStrings.xml"] = sst + "</sst>";
        }
        for (const auto& [name, content] : overrides_) p[name] = content;
        for (const auto& name : removed_) p.erase(name);
        return p;
    }

    std::string bytes(bool store = false) const { return zipParts(parts(), store); }

  private:
    struct SheetSpec {
        std::string name, body, attributes;
    };
    std::vector<SheetSpec> sheets_;
    std::string workbookExtra_, styles_;
    std::vector<std::string> shared_;
    bool hasShared_ = false;
    std::map<std::string, std::string> overrides_;
    std::vector<std::string> removed_;
};

// A one-sheet workbook whose sheet body is <sheetData> + rows.
inline std::string bookWithRows(const std::string& rows, const std::string& extraBefore = "") {
    return XlsxBuilder()
        .sheet("Sheet1", extraBefore + "<sheetData>" + rows + "</sheetData>")
        .bytes();
}

}  // namespace vantrel::testing

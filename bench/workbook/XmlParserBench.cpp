// The sheet XML of a workbook through each candidate parser, to choose the reader's way
// through the worksheet part by measurement:
//   inflate      the part inflated in 256 KiB pieces, nothing else (the floor)
//   expat        the same pieces fed to expat with empty callbacks
//   pugixml      the whole part inflated into one buffer and loaded as a document in place
//   xmlreader    the reader's own pull parser, every token taken
//   load         the reader's whole load of the workbook (all parts, cells stored)
// usage: xml_parser_bench FILE.xlsx [RUNS] [MODE...]   (default 3 runs, every mode)
// Prints the median wall time of each mode, its throughput and the growth of the peak RSS.
#include <expat.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "serial/workbook/Workbook.h"
#include "serial/workbook/XmlReader.h"
#include "serial/workbook/ZipPackage.h"

using namespace vantrel::workbook;

namespace {

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string firstSheetPart(const ZipPackage& zip) {
    for (int i = 1; i < 100; ++i) {
        std::string p = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
        if (zip.has(p)) return p;
    }
    std::fprintf(stderr, "no worksheet part\n");
    std::exit(1);
}

std::uint64_t inflateOnly(const ZipPackage& zip, const std::string& part) {
    auto src = zip.open(part);
    std::vector<char> buf(256 * 1024);
    std::uint64_t total = 0;
    while (std::size_t n = src->read(buf.data(), buf.size())) total += n;
    return total;
}

void XMLCALL onStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL onEnd(void*, const XML_Char*) {}
void XMLCALL onText(void*, const XML_Char*, int) {}

std::uint64_t expatParse(const ZipPackage& zip, const std::string& part) {
    auto src = zip.open(part);
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    std::uint64_t total = 0;
    for (;;) {
        void* buf = XML_GetBuffer(p, 256 * 1024);
        std::size_t n = src->read(static_cast<char*>(buf), 256 * 1024);
        total += n;
        if (XML_ParseBuffer(p, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(p)));
            std::exit(1);
        }
        if (n == 0) break;
    }
    XML_ParserFree(p);
    return total;
}

std::uint64_t pugiParse(const ZipPackage& zip, const std::string& part) {
    auto src = zip.open(part);
    std::size_t cap = 64 << 20, size = 0;
    char* buf = static_cast<char*>(pugi::get_memory_allocation_function()(cap));
    for (;;) {
        if (size == cap) {
            char* bigger = static_cast<char*>(pugi::get_memory_allocation_function()(cap * 2));
            std::memcpy(bigger, buf, size);
            pugi::get_memory_deallocation_function()(buf);
            buf = bigger;
            cap *= 2;
        }
        std::size_t n = src->read(buf + size, cap - size);
        if (n == 0) break;
        size += n;
    }
    pugi::xml_document doc;
    // The document takes the buffer over and frees it.
    pugi::xml_parse_result r = doc.load_buffer_inplace_own(buf, size, pugi::parse_default);
    if (!r) {
        std::fprintf(stderr, "pugixml: %s\n", r.description());
        std::exit(1);
    }
    std::uint64_t cells = 0;
    for (pugi::xml_node row : doc.child("worksheet").child("sheetData").children("row"))
        cells += static_cast<std::uint64_t>(std::distance(row.begin(), row.end()));
    return size + cells * 0;
}

std::uint64_t ownReader(const ZipPackage& zip, const std::string& part) {
    auto src = zip.open(part);
    XmlReader xml(*src);
    std::uint64_t tokens = 0;
    while (xml.next() != XmlReader::Token::Eof) ++tokens;
    return tokens;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: xml_parser_bench FILE.xlsx [RUNS] [inflate|expat|pugixml|xmlreader|load]...\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<std::string> modes;
    for (int i = 3; i < argc; ++i) modes.push_back(argv[i]);
    if (modes.empty()) modes = {"inflate", "expat", "xmlreader", "load", "pugixml"};

    ZipPackage zip(bytes);
    std::string part = firstSheetPart(zip);
    double partMb = static_cast<double>(inflateOnly(zip, part)) / 1e6;
    std::printf("%s: %s, %.1f MB inflated\n", argv[1], part.c_str(), partMb);
    for (const std::string& mode : modes) {
        std::function<void()> run;
        if (mode == "inflate")
            run = [&] { inflateOnly(zip, part); };
        else if (mode == "expat")
            run = [&] { expatParse(zip, part); };
        else if (mode == "pugixml")
            run = [&] { pugiParse(zip, part); };
        else if (mode == "xmlreader")
            run = [&] { ownReader(zip, part); };
        else if (mode == "load")
            run = [&] { Workbook::loadFromMemory(bytes); };
        else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
        std::vector<double> times;
        long before = peakRssKb();
        for (int i = 0; i < runs; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            run();
            times.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(times.begin(), times.end());
        double median = times[times.size() / 2];
        std::printf(
            "  %-10s median %7.3f s  (%.3f-%.3f)  %7.0f MB/s of sheet XML  peak RSS +%ld MB\n",
            mode.c_str(), median, times.front(), times.back(), partMb / median,
            (peakRssKb() - before) / 1024);
        std::fflush(stdout);
    }
    return 0;
}

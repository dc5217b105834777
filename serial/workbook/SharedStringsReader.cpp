#include "serial/workbook/SharedStringsReader.h"

#include <cstring>

#include "serial/workbook/PartValues.h"

namespace vantrel::workbook {

void SharedStringsReader::run() {
    state_.part = &part_;
    XmlReader& xml = xml_;
    std::string text;
    int phonetic = 0;  // depth inside rPh
    bool inItem = false, inT = false;
    for (;;) {
        if (scan_ && !inItem && xml.depth() == 1 && xml.atTokenBoundary()) scan();
        XmlReader::Token t = xml.next();
        if (t == XmlReader::Token::Eof) break;
        if (t == XmlReader::Token::Start) {
            std::string_view n = xml.name();
            if (n == "si" && xml.depth() == 2) {
                inItem = true;
                text.clear();
                phonetic = 0;
                inT = false;
            } else if (inItem && n == "rPh") {
                ++phonetic;
            } else if (inItem && n == "t" && phonetic == 0) {
                inT = true;
            }
        } else if (t == XmlReader::Token::Text) {
            if (inT) {
                if (text.size() + xml.text().size() > kMaxText)
                    damaged(part_, "shared string " + std::to_string(state_.sharedCount) +
                                       " is longer than " + std::to_string(kMaxText >> 20) +
                                       " MiB");
                text += xml.text();
            }
        } else if (t == XmlReader::Token::End) {
            std::string_view n = xml.name();
            if (n == "t") {
                inT = false;
            } else if (n == "rPh") {
                // An rPh closed outside an item was never counted open.
                if (phonetic > 0) --phonetic;
            } else if (n == "si" && xml.depth() == 1) {
                inItem = false;
                add(text);
            }
        }
    }
}

// Takes the items of plain text, <si><t>text</t></si> (the t element without attributes or
// with xml:space), straight from the reader's buffer, and stops at the first item or markup
// of another shape (rich text, references, comments), which the token loop then reads.
void SharedStringsReader::scan() {
    XmlReader& xml = xml_;
    static constexpr std::string_view kPreserve = "<si><t xml:space=\"preserve\">";
    const char* p = xml.unreadBegin();
    const char* e = xml.unreadEnd();
    for (;;) {
        while (p < e && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        bool more = true;  // stopped by the end of the buffer, not by the content
        const char* text = nullptr;
        if (e - p >= static_cast<std::ptrdiff_t>(kPreserve.size())) {
            more = false;
            if (std::memcmp(p, "<si><t>", 7) == 0)
                text = p + 7;
            else if (std::string_view(p, kPreserve.size()) == kPreserve)
                text = p + kPreserve.size();
        }
        if (text) {
            const char* end = text;
            while (end < e && *end != '<' && *end != '&' && *end != '\r') ++end;
            if (e - end < 9) {
                more = true;
            } else if (std::memcmp(end, "</t></si>", 9) == 0) {
                add(std::string_view(text, static_cast<std::size_t>(end - text)));
                p = end + 9;
                continue;
            }
        }
        xml.consumeTo(p);
        if (!more || !xml.readMore()) return;
        p = xml.unreadBegin();
        e = xml.unreadEnd();
    }
}

}  // namespace vantrel::workbook

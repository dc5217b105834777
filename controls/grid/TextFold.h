#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vantrel::grid {

// A text looked for in values without regard to letter case: both sides are compared after
// Unicode (simple) case folding, as Qt::CaseInsensitive compares. Values are UTF-8; values and
// needles of ASCII letters only are compared byte by byte without converting them.
class FoldedText {
  public:
    FoldedText() = default;
    explicit FoldedText(std::string_view utf8);
    explicit FoldedText(const QString& text);

    bool empty() const { return folded_.isEmpty(); }
    const QString& folded() const { return folded_; }

    // Whether the value contains the text.
    bool in(std::string_view value) const;
    bool in(const QString& value) const;
    // Whether the value equals the text, or starts with it.
    bool equals(std::string_view value) const;
    bool prefixOf(std::string_view value) const;
    bool prefixOf(const QString& value) const;

    // Where the text occurs in a shown value: the first match at or after from, as a position
    // and length in value's characters; false when there is none.
    bool find(const QString& value, qsizetype from, qsizetype& start, qsizetype& length) const;

  private:
    void init();
    QString folded_;
    std::string ascii_;  // the folded text when it is all ASCII
    bool isAscii_ = false;
};

// Whether every byte of a UTF-8 text is ASCII.
bool isAscii(std::string_view s);

}  // namespace vantrel::grid

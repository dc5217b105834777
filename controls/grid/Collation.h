#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCollator;

namespace vantrel::grid {

// The rules that order texts in a language (ICU's collation of a locale, the common rules of
// all languages for an empty or unknown name). Texts are UTF-8.
class Collation {
  public:
    explicit Collation(const std::string& locale = {});
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    const std::string& locale() const { return locale_; }
    // Appends the text's sort key: keys compare byte by byte as the texts compare.
    void appendKey(std::string_view text, std::string& out) const;
    // <0, 0 or >0 as a sorts before, with or after b.
    int compare(std::string_view a, std::string_view b) const;

  private:
    std::string locale_;
    UCollator* collator_ = nullptr;
};

}  // namespace vantrel::grid

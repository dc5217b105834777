#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::bench {

// The operating system's own collation of a language, beside ICU's: on Windows the sort keys of
// LCMapStringEx(LCMAP_SORTKEY) and the comparison of CompareStringEx. Texts are UTF-8.
class SystemCollation {
  public:
    virtual ~SystemCollation() = default;
    // What it is called in the figures ("LCMapStringEx ro-RO").
    virtual std::string name() const = 0;
    // Appends the text's sort key: keys compare byte by byte as the texts compare.
    virtual void appendKey(std::string_view text, std::string& out) const = 0;
    // <0, 0 or >0 as a sorts before, with or after b.
    virtual int compare(std::string_view a, std::string_view b) const = 0;
};

// How punctuation weighs: as the system does by default (on Windows "word sort": hyphens and
// apostrophes count for less than letters) or as symbols before the letters ("string sort").
enum class Punctuation { Default, AsSymbols };

// The collation of a locale named as the system names them ("ro-RO"); none where the system has
// no collation of its own to offer, with the reason in why.
std::unique_ptr<SystemCollation> openSystemCollation(const std::string& locale,
                                                     Punctuation punctuation, std::string& why);

// The system the figures are taken on; under Wine, Wine and its version (its collation is its
// own implementation of the Windows functions, not Windows').
std::string systemDescription();

// The processor time this process has used so far, in seconds (all its threads).
double processCpuSeconds();

}  // namespace vantrel::bench

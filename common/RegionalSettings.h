#pragma once

#include <string>

namespace vantrel {

// The workstation's regional settings that decide how cell values are written as text.
// The application fills it from the system locale; tests and tools give it explicitly.
//
// Date and time formats use the pattern letters d dd M MM yy yyyy H HH h hh m mm s ss AP ap
// (h/hh with AP/ap give a 12-hour clock); any other character is copied as it stands. They are
// written and read by common/RegionalFormat.h, which gives the rules in full.
//
// The collation names the locale whose rules order texts (an ICU locale name such as "ro_RO");
// empty for the common rules of all languages.
struct RegionalSettings {
    std::string decimalSeparator = ".";
    std::string thousandSeparator = ",";
    std::string shortDateFormat = "dd.MM.yyyy";
    std::string longTimeFormat = "HH:mm:ss";
    std::string trueText = "True";
    std::string falseText = "False";
    std::string amText = "AM";
    std::string pmText = "PM";
    std::string collation;
};

}  // namespace vantrel

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::pg {

// SQL with :name parameters rewritten to $1..$n for PQexecParams.
//
// A parameter is a colon followed by a letter or underscore and then letters, digits and
// underscores. Names compare without regard to case; every occurrence of a name gets the same
// $n. Not parameters: the :: cast, anything inside '...' (with '' inside), E'...' (with
// backslash escapes), "..." identifiers, $tag$...$tag$ bodies, -- and /* */ comments, and a
// colon followed by a digit (array slices such as a[1:2]).
struct NamedParameters {
    std::string sql;                 // the rewritten text
    std::vector<std::string> names;  // names in order of first appearance, as first written
};

NamedParameters parseNamedParameters(std::string_view sql);

// Whether two parameter names are the same name (ASCII letters compare without regard to case).
bool sameParameterName(std::string_view a, std::string_view b);

}  // namespace vantrel::pg

#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// SHA-256 (FIPS 180-4) of the bytes of utf8Text, written as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view utf8Text);

}  // namespace vantrel

#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "serial/workbook/formula/Operand.h"

namespace vantrel::workbook::formula {

class Context;

// The built-in functions. A call names a function by its index in the table; a name that is
// not in the table compiles to kUnknownFunction and evaluates to #NAME?.
class Functions {
  public:
    static constexpr std::uint32_t kUnknownFunction = 0xFFFFFFFFu;

    // The index of a function by its upper-case name ("_xlfn." already stripped).
    static std::uint32_t find(std::string_view upperName);
    // Whether argument `index` of function id takes an array (see FunctionDef::arrayArgs).
    static bool takesArray(std::uint32_t id, int index);
    // Calls function id with its arguments. A wrong number of arguments gives #VALUE!.
    static Operand call(Context& ctx, std::uint32_t id, std::span<Operand> args);
};

}  // namespace vantrel::workbook::formula

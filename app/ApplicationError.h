#pragma once

#include <QString>
#include <exception>

namespace vantrel {

// The text of the "Application Error" box for a failure that ends the program: the
// exception's class, the module (the executable's file name), an address and the message,
//   Exception vantrel::Error in module vantrel at 00007FFD2A3B1C40.
//   <message, with the error box's full-stop rule>
QString applicationErrorText(const std::exception_ptr& failure);

}  // namespace vantrel

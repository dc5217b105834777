#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// A failure that carries the text shown to the user. Event handlers raise it with a fixed
// message; the application-wide box shows it. Database errors carry libpq's own message.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vantrel

#pragma once
// The one exception type of start-up: it carries the message the user sees
// ("Cannot open file sync.vrb", "Range check error", "List index out of bounds (3)", ...).
// Start-up catches it in one place; rendering never throws it.
#include <stdexcept>
#include <string>

namespace moxa::platform {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace moxa::platform

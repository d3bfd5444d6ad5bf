#pragma once
#include <stdexcept>
#include <string>

namespace fw {

// An error raised by the framework; its text is what the player is shown.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace fw

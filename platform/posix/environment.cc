/*
 * Reads and changes the process environment. An empty optional stands for a variable that is not
 * set, as distinct from one set to empty text.
 */
#include "platform/environment.h"

#include <stdlib.h>

namespace tovik::platform {

std::optional<std::string> GetEnvironmentValue(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace tovik::platform

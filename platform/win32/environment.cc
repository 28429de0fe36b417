#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace tovik::platform {

std::optional<std::string> GetEnvironmentValue(const std::string& name) {
  DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<char> buffer(size);
  DWORD n = GetEnvironmentVariableA(name.c_str(), buffer.data(), size);
  if (n >= size) return std::nullopt;
  return std::string(buffer.data(), n);
}

// The C library keeps a copy of its own: _putenv_s changes both it and the
// process's block, which GetTempPathA and the like read. An empty value
// removes the variable there, so a removal is made in the block afterwards.
void SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  _putenv_s(name.c_str(), value ? value->c_str() : "");
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace tovik::platform

#include "platform/environment.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/wide.h"

namespace tovik::platform {

std::optional<std::string> GetEnvironmentValue(const std::string& name) {
  const std::wstring wideName = win32::Wide(name);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> buffer(size);
  DWORD n = GetEnvironmentVariableW(wideName.c_str(), buffer.data(), size);
  if (n >= size) return std::nullopt;
  return win32::Local(std::wstring(buffer.data(), n));
}

// The C library keeps a copy of its own: _wputenv_s changes both it and the
// process's block, which GetTempPathW and the like read. An empty value
// removes the variable there, so a removal is made in the block afterwards.
void SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wideName = win32::Wide(name);
  const std::wstring wideValue = value ? win32::Wide(*value) : std::wstring();
  _wputenv_s(wideName.c_str(), wideValue.c_str());
  SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
}

}  // namespace tovik::platform

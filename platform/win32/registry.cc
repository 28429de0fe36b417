#include "platform/registry.h"

#include <windows.h>

#include <vector>

namespace tovik::platform {

bool ReadUserRegistryValue(const std::string& key, const std::string& name, size_t maxBytes,
                           std::string* value) {
  if (maxBytes == 0 || maxBytes > 0x7FFFFFFF) return false;
  HKEY handle = nullptr;
  // 0x20019 is KEY_READ: query, enumerate, notify and read control.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, 0x20019, &handle) != ERROR_SUCCESS) {
    return false;
  }
  std::vector<BYTE> buffer(maxBytes + 1, 0);
  DWORD size = static_cast<DWORD>(maxBytes);
  // A value longer than the buffer gives ERROR_MORE_DATA; the type is not
  // looked at: whatever the bytes are, the text up to the first zero is read.
  LONG result = RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, buffer.data(), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || size > maxBytes) return false;
  std::string text(reinterpret_cast<const char*>(buffer.data()), size);
  *value = text.substr(0, text.find('\0'));
  return true;
}

}  // namespace tovik::platform

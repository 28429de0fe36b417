#include "platform/registry.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace tovik::platform {

bool ReadUserRegistryValue(const std::string& key, const std::string& name, size_t maxBytes,
                           std::string* value) {
  if (maxBytes == 0 || maxBytes > 0x3FFFFFFF) return false;
  HKEY handle = nullptr;
  // 0x20019 is KEY_READ: query, enumerate, notify and read control.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::Wide(key).c_str(), 0, 0x20019, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Every character of the local form takes at least one byte there and at
  // most one UTF-16 unit here, so a value of more than twice maxBytes bytes
  // cannot fit; ERROR_MORE_DATA says so. The type is not looked at: whatever
  // the bytes are, the text up to the first zero is read.
  std::vector<BYTE> buffer(maxBytes * 2 + 2, 0);
  DWORD size = static_cast<DWORD>(maxBytes * 2);
  LONG result =
      RegQueryValueExW(handle, win32::Wide(name).c_str(), nullptr, nullptr, buffer.data(), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || size > maxBytes * 2) return false;
  std::wstring stored(reinterpret_cast<const wchar_t*>(buffer.data()), size / sizeof(wchar_t));
  // The registry counts the terminating zero, and the whole stored value must
  // fit in the local code page, as the Linux stand-in counts it.
  std::string local = win32::Local(stored);
  if (local.empty() || local.back() != '\0') local.push_back('\0');
  if (local.size() > maxBytes) return false;
  *value = local.substr(0, local.find('\0'));
  return true;
}

}  // namespace tovik::platform

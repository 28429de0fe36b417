// The sandbox's user world on Windows: TMP and TEMP in the environment (where
// GetTempPathW looks first), and the host's entry in the current user's
// registry, put back as it was at the end.
#include <windows.h>

#include <optional>
#include <string>

#include "tests/installer/sandbox.h"

namespace tovik::testing {

namespace {

constexpr wchar_t kHostKey[] = L"Software\\TOVIK";
constexpr wchar_t kHostValue[] = L"path";

std::wstring Wide(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// The host's entry as it is now, in UTF-16; nullopt when there is none.
std::optional<std::wstring> HostEntry() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::wstring> value;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, kHostValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, kHostValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) == ERROR_SUCCESS) {
      text.resize(size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value = text;
    }
  }
  RegCloseKey(key);
  return value;
}

void SetHostEntry(const std::optional<std::wstring>& value) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kHostKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (value) {
    RegSetValueExW(key, kHostValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  } else {
    RegDeleteValueW(key, kHostValue);
  }
  RegCloseKey(key);
}

}  // namespace

UserWorld::UserWorld(const fs::path& root) : root_(root) {
  SetVariable("TMP", root / "tmp");
  SetVariable("TEMP", root / "tmp");
  // No host until a test registers one.
  std::optional<std::wstring> old = HostEntry();
  SetHostEntry(std::nullopt);
  undo_.push_back([old] { SetHostEntry(old); });
}

// The value is UTF-8 text, as on Linux; the registry keeps it in UTF-16, as
// the host's own setup would, and the installer reads it so (RegQueryValueExW).
void UserWorld::RegisterHost(const std::string& value) { SetHostEntry(Wide(value)); }

}  // namespace tovik::testing

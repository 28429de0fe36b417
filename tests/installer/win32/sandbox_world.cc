// The sandbox's user world on Windows: TMP and TEMP in the environment (where
// GetTempPathA looks first), and the host's entry in the current user's
// registry, put back as it was at the end.
#include <windows.h>

#include <optional>

#include "tests/installer/sandbox.h"

namespace tovik::testing {

namespace {

constexpr char kHostKey[] = "Software\\TOVIK";
constexpr char kHostValue[] = "path";

// The host's entry as it is now; nullopt when there is none.
std::optional<std::string> HostEntry() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::string> value;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, kHostValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::string bytes(size, '\0');
    if (RegQueryValueExA(key, kHostValue, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                         &size) == ERROR_SUCCESS) {
      bytes.resize(size);
      while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
      value = bytes;
    }
  }
  RegCloseKey(key);
  return value;
}

void SetHostEntry(const std::optional<std::string>& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kHostKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (value) {
    RegSetValueExA(key, kHostValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>(value->size() + 1));
  } else {
    RegDeleteValueA(key, kHostValue);
  }
  RegCloseKey(key);
}

}  // namespace

UserWorld::UserWorld(const fs::path& root) : root_(root) {
  SetVariable("TMP", root / "tmp");
  SetVariable("TEMP", root / "tmp");
  // No host until a test registers one.
  std::optional<std::string> old = HostEntry();
  SetHostEntry(std::nullopt);
  undo_.push_back([old] { SetHostEntry(old); });
}

void UserWorld::RegisterHost(const std::string& value) { SetHostEntry(value); }

}  // namespace tovik::testing

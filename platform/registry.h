// The current user's registry, read-only. On Linux a value is the file
// ${XDG_CONFIG_HOME:-$HOME/.config}/<key, backslashes as slashes>/<name>,
// the configuration folder standing for HKCU\Software: "Software\TOVIK"
// value "path" is ~/.config/TOVIK/path. The file is UTF-8 text (or any bytes
// a path may hold), read into the local code page with Utf8ToLocalEscaped so
// that a folder the code page cannot name still leads to itself; one final
// line break is not part of the value. On Windows: RegOpenKeyExA under
// HKEY_CURRENT_USER and RegQueryValueExA into a buffer of maxBytes; the
// value's type is not examined.
#pragma once

#include <cstddef>
#include <string>

namespace tovik::platform {

// Reads value name of key (e.g. "Software\\TOVIK", "path") under the current
// user into value as bytes in the local code page, up to its first zero byte.
// False when the key or the value is missing or unreadable, or when the whole
// value needs more than maxBytes bytes (terminating zero included, as the
// Windows call counts).
[[nodiscard]] bool ReadUserRegistryValue(const std::string& key, const std::string& name,
                                         size_t maxBytes, std::string* value);

// Reads values of the current user's registry, so that a program's users can
// be given one that lives in memory alone.
class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // As ReadUserRegistryValue.
  [[nodiscard]] virtual bool ReadUserValue(const std::string& key, const std::string& name,
                                           size_t maxBytes, std::string* value) const = 0;
};

// The user's own registry.
class SystemRegistry : public RegistryReader {
 public:
  [[nodiscard]] bool ReadUserValue(const std::string& key, const std::string& name, size_t maxBytes,
                                   std::string* value) const override {
    return ReadUserRegistryValue(key, name, maxBytes, value);
  }
};

}  // namespace tovik::platform

// ASCII letter case: the one folding that every case-blind comparison of the
// program stands on (XML names, resource types, archive names, registry
// keys). Only A to Z and a to z change; every other byte, the bytes of
// multibyte characters included, stays as it is. Portable: no system header.
#pragma once

#include <string_view>

namespace tovik::platform {

[[nodiscard]] constexpr bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// True when a and b are the same bytes but for the case of ASCII letters.
[[nodiscard]] constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True when text begins with prefix but for the case of ASCII letters.
[[nodiscard]] constexpr bool StartsWithIgnoringAsciiCase(std::string_view text,
                                                         std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace tovik::platform

/*
 * Walks local text character by character, so that a trailing byte is not taken for an ASCII
 * character.
 */
#include "platform/ascii.h"
#include "platform/codepage.h"

namespace tovik::platform {

namespace {
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
}  // namespace

size_t LocalCharLength(std::string_view text, size_t pos) {
  // A lead byte that ends the text or lacks a valid trail counts as one byte, so a scan never
  // steps past the end.
  if (IsLocalLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
      IsTrailByte(static_cast<unsigned char>(text[pos + 1]))) {
    return 2;
  }
  return 1;
}

bool LastCharIs(std::string_view text, char ch) {
  size_t last = std::string_view::npos;
  // In code page 932, 83 5C leaves last at 0, so its 0x5C is no final backslash.
  for (size_t i = 0; i < text.size(); i += LocalCharLength(text, i)) last = i;
  return last != std::string_view::npos && last + 1 == text.size() && text[last] == ch;
}

bool LocalEqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    size_t n = LocalCharLength(a, i);
    if (n == 2) {
      // A double-byte character matches only itself, its trailing byte unfolded.
      if (a.substr(i, 2) != b.substr(i, 2)) return false;
    } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace tovik::platform

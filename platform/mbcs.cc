#include "platform/codepage.h"

namespace tovik::platform {

namespace {
unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

bool LocalEqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (IsLocalLeadByte(ca) && i + 1 < a.size()) {
      // A double-byte character matches only itself, byte for byte.
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (Fold(ca) != Fold(cb)) return false;
  }
  return true;
}

}  // namespace tovik::platform

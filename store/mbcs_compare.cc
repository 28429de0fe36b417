#include "store/mbcs_compare.h"

#include "platform/codepage.h"

namespace tovik {
namespace {

// The character that starts at *i, advancing *i past it: a double-byte
// character as one 16-bit value, first byte high. Every double-byte value is
// above 0xFF, so distinct texts never give the same run of values.
unsigned NextChar(std::string_view s, size_t* i) {
  size_t n = platform::LocalCharLength(s, *i);
  unsigned value = static_cast<unsigned char>(s[*i]);
  if (n == 2) value = (value << 8) | static_cast<unsigned char>(s[*i + 1]);
  *i += n;
  return value;
}

}  // namespace

int CompareMbcs(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned ca = NextChar(a, &i);
    unsigned cb = NextChar(b, &j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace tovik

// The texts of the host's list as the benchmark's generator and its libexpat
// program handle them, written the plain way that a program of its own
// would; they use none of the product's code, so that the lists they write
// check ours. The host's key order for Shift_JIS texts goes character by
// character, a double-byte character counting as the 16-bit value of its two
// bytes.
#pragma once

#include <string>
#include <string_view>

namespace bench {

inline bool IsSjisLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool IsSjisTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

inline unsigned NextSjisChar(std::string_view s, size_t* i) {
  unsigned c = static_cast<unsigned char>(s[*i]);
  if (IsSjisLead(c) && *i + 1 < s.size() && IsSjisTrail(static_cast<unsigned char>(s[*i + 1]))) {
    c = (c << 8) | static_cast<unsigned char>(s[*i + 1]);
    *i += 2;
  } else {
    *i += 1;
  }
  return c;
}

inline int CompareSjis(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    unsigned ca = NextSjisChar(a, &i);
    unsigned cb = NextSjisChar(b, &j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

struct SjisLess {
  bool operator()(std::string_view a, std::string_view b) const { return CompareSjis(a, b) < 0; }
};

// Appends text to out with & < > " ' written as references.
inline void AppendEscaped(std::string* out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\'':
        *out += "&apos;";
        break;
      default:
        out->push_back(c);
    }
  }
}

}  // namespace bench

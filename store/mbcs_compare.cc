#include "store/mbcs_compare.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

namespace tovik {
namespace {

// How the local code page cuts text into characters, asked of the platform
// once for every byte and every pair that starts with a lead byte, so that a
// comparison calls no function per character.
class CharRules {
 public:
  CharRules() {
    for (unsigned b = 0; b < 256; ++b) {
      lead_[b] = platform::IsLocalLeadByte(static_cast<unsigned char>(b));
      if (!lead_[b]) continue;
      for (unsigned t = 0; t < 256; ++t) {
        const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
        if (platform::LocalCharLength(std::string_view(pair, 2), 0) == 2) {
          pairs_[(b << 2) | (t >> 6)] |= uint64_t{1} << (t & 63);
        }
      }
    }
  }

  bool IsLead(char c) const { return lead_[static_cast<unsigned char>(c)]; }
  bool IsPair(char first, char second) const {
    unsigned b = static_cast<unsigned char>(first), t = static_cast<unsigned char>(second);
    return (pairs_[(b << 2) | (t >> 6)] >> (t & 63)) & 1;
  }

  // The character that starts at *i, advancing *i past it: a double-byte
  // character as one 16-bit value, first byte high. Every double-byte value
  // is above 0xFF, so distinct texts never give the same run of values.
  unsigned NextChar(std::string_view s, size_t* i) const {
    unsigned value = static_cast<unsigned char>(s[*i]);
    if (IsLead(s[*i]) && *i + 1 < s.size() && IsPair(s[*i], s[*i + 1])) {
      value = (value << 8) | static_cast<unsigned char>(s[*i + 1]);
      *i += 2;
    } else {
      *i += 1;
    }
    return value;
  }

 private:
  bool lead_[256] = {};
  uint64_t pairs_[256 * 4] = {};
};

const CharRules& Rules() {
  static const CharRules rules;
  return rules;
}

// The index of the first byte in which a and b differ, or n when their first
// n bytes are equal; eight bytes at a time.
size_t FirstDifference(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      const uint64_t d = x ^ y;
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<size_t>(std::countr_zero(d)) / 8;
      } else {
        return i + static_cast<size_t>(std::countl_zero(d)) / 8;
      }
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int CompareMbcs(std::string_view a, std::string_view b) {
  const CharRules& rules = Rules();
  // Keys share long beginnings, so the equal bytes are skipped as bytes. The
  // characters before the first difference are equal in both texts, but the
  // comparison must restart at the beginning of the character that holds the
  // difference, found without walking the whole equal part: the byte after
  // one that is no lead byte always begins a character, and from the last
  // such place the characters are cut forward.
  const size_t k = FirstDifference(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
  if (k == a.size() && k == b.size()) return 0;
  size_t start = k;
  while (start > 0 && rules.IsLead(a[start - 1])) --start;
  while (start < k) {
    if (!rules.IsLead(a[start])) {
      ++start;
    } else if (start + 1 < k) {
      // Both bytes lie in the equal part, so both texts cut this character alike.
      start += rules.IsPair(a[start], a[start + 1]) ? 2 : 1;
    } else {
      break;  // a lead byte just before the difference: its length differs by text
    }
  }

  size_t i = start, j = start;
  while (i < a.size() && j < b.size()) {
    unsigned ca = rules.NextChar(a, &i);
    unsigned cb = rules.NextChar(b, &j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace tovik

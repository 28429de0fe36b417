#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/ascii.h"
#include "platform/codepage.h"

namespace tovik::platform {

namespace {
bool IsTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// A double-byte letter and the spelling of its small letter, both as the
// 16-bit value of their two bytes, first byte high.
struct CaseFold {
  uint16_t from;
  uint16_t to;
};
// The table is made from Unicode's case mappings through the code page's own
// conversion by scripts/cp932-case-table (its --check tells whether this copy
// is what it makes); the build takes no other local code page than 932.
constexpr CaseFold kCaseFolds[] = {
#include "cp932_case_table.inc"
};
static_assert(std::is_sorted(std::begin(kCaseFolds), std::end(kCaseFolds),
                             [](CaseFold a, CaseFold b) { return a.from < b.from; }));

// The small letter's spelling of the double-byte character value, or value.
unsigned FoldDoubleByte(unsigned value) {
  const CaseFold* found = std::lower_bound(std::begin(kCaseFolds), std::end(kCaseFolds), value,
                                           [](CaseFold fold, unsigned v) { return fold.from < v; });
  return found != std::end(kCaseFolds) && found->from == value ? found->to : value;
}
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

std::string LocalFoldCase(std::string_view text) {
  std::string folded(text);
  for (size_t i = 0; i < folded.size();) {
    if (LocalCharLength(folded, i) == 1) {
      folded[i] = AsciiLower(folded[i]);
      ++i;
      continue;
    }
    const unsigned value = FoldDoubleByte((static_cast<unsigned char>(folded[i]) << 8) |
                                          static_cast<unsigned char>(folded[i + 1]));
    folded[i] = static_cast<char>(value >> 8);
    folded[i + 1] = static_cast<char>(value & 0xFF);
    i += 2;
  }
  return folded;
}

bool LocalEqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LocalFoldCase(a) == LocalFoldCase(b);
}

}  // namespace tovik::platform

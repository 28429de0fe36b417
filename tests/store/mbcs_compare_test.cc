#include "store/mbcs_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace tovik {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct Case {
  const char* why;
  std::string a;
  std::string b;
  int expected;  // sign of CompareMbcs(a, b)
};

TEST(CompareMbcs, OrdersCharactersNotBytes) {
  const Case cases[] = {
      {"equal", "gadget/x", "gadget/x", 0},
      {"empty texts", "", "", 0},
      {"empty first", "", "a", -1},
      {"prefix first", "ab", "abc", -1},
      {"case counts", "B", "a", -1},
      {"slash before letters", "/x", "dummy", -1},
      // Half-width katakana "ｱ" is one byte, 0xB1; hiragana "あ" is 0x82 0xA0.
      // By bytes あ comes first; as characters 0xB1 < 0x82A0.
      {"single byte before lead byte", "\xB1", "\x82\xA0", -1},
      {"single byte 0xFD before double byte", "\xFD", "\x81\x40", -1},
      // "あ" 0x82A0, "い" 0x82A2, "ア" 0x8341: the first byte is the high one.
      {"same lead, trailing byte decides", "\x82\xA0", "\x82\xA2", -1},
      {"lead byte decides", "\x82\xA2", "\x83\x41", -1},
      // 0x81 0x81 is one character in both, so the next ones are 0xB1 and
      // 0x8140, though the byte 0xB1 is above the byte 0x81.
      {"characters stay aligned", "\x81\x81\xB1", "\x81\x81\x81\x40", -1},
      {"a lead byte at the end stands alone", "\x82", "\x82\xA0", -1},
      {"a lone lead byte counts as its own value", "\xB1", "\x82", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Sign(CompareMbcs(c.a, c.b)), c.expected);
    EXPECT_EQ(Sign(CompareMbcs(c.b, c.a)), -c.expected);
  }
}

TEST(CompareMbcs, MapWalksKeysInCharacterOrder) {
  std::map<std::string, int, MbcsLess> keys;
  for (const char* key : {"\x83\x41", "\x82\xA0", "a", "\xB1", "\x82\xA0" "b", "B"}) {
    keys.emplace(key, 0);
  }
  std::vector<std::string> order;
  for (const auto& [key, unused] : keys) order.push_back(key);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "\xB1", "\x82\xA0", "\x82\xA0" "b",
                                             "\x83\x41"}));
}

// The order as its contract states it, one character after the other with
// the platform's rule for their length.
int CompareByCharacters(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t n = platform::LocalCharLength(a, i), m = platform::LocalCharLength(b, j);
    unsigned ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (n == 2) ca = (ca << 8) | static_cast<unsigned char>(a[i + 1]);
    if (m == 2) cb = (cb << 8) | static_cast<unsigned char>(b[j + 1]);
    if (ca != cb) return ca < cb ? -1 : 1;
    i += n;
    j += m;
  }
  return (i < a.size()) - (j < b.size());
}

// Texts made mostly of lead bytes and bytes that may or may not follow them,
// sharing beginnings of every length, so that the place where two texts first
// differ falls anywhere in and around double-byte characters.
TEST(CompareMbcs, AgreesWithComparingCharacterByCharacter) {
  const std::string bytes = "\x81\x82\x83\x9F\xE0\xFC\x40\x5C\x7E\x7F\x80\xA0\xB1\xFD\x00a/";
  std::mt19937 rng(1234);
  auto text = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s.push_back(bytes[rng() % bytes.size()]);
    return s;
  };
  for (int round = 0; round < 200000; ++round) {
    std::string shared = text(rng() % 24);
    std::string a = shared + text(rng() % 4), b = shared + text(rng() % 4);
    ASSERT_EQ(Sign(CompareMbcs(a, b)), CompareByCharacters(a, b)) << round;
  }
}

}  // namespace
}  // namespace tovik

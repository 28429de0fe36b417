#include "package/addon_version.h"

#include <gtest/gtest.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

namespace tovik {
namespace {

TEST(AddonVersion, ReadsOneToFourNumbersUpTo65535AndNothingElse) {
  struct Case {
    const char* text;
    bool valid;
    std::array<uint16_t, 4> numbers;
    const char* shown;
  };
  // A part may have leading zeros but at most five digits: "00000" is read as 0, while "065535" is
  // refused although its value would fit.
  const Case cases[] = {
      {"1", true, {1, 0, 0, 0}, "1"},
      {"1.10", true, {1, 10, 0, 0}, "1.10"},
      {"0.0.7", true, {0, 0, 7, 0}, "0.0.7"},
      {"1.0.0.0", true, {1, 0, 0, 0}, "1.0.0.0"},
      {"65535.65535.65535.65535", true, {65535, 65535, 65535, 65535}, "65535.65535.65535.65535"},
      {"01.020", true, {1, 20, 0, 0}, "1.20"},
      {"00000", true, {0, 0, 0, 0}, "0"},
      {"", false, {}, ""},
      {"1.2.3.4.5", false, {}, ""},
      {"65536", false, {}, ""},
      {"065535", false, {}, ""},  // six digits
      {"1.", false, {}, ""},
      {".1", false, {}, ""},
      {"1..2", false, {}, ""},
      {"+1", false, {}, ""},
      {"-1", false, {}, ""},
      {" 1", false, {}, ""},
      {"1 ", false, {}, ""},
      {"1.2\n", false, {}, ""},
      {"1.2b", false, {}, ""},
      {"v1", false, {}, ""},
      {"1,2", false, {}, ""},
      {"\xEF\xBC\x91", false, {}, ""},  // a full-width digit one
  };
  for (const Case& c : cases) {
    const std::optional<AddonVersion> version = ParseAddonVersion(c.text);
    ASSERT_EQ(version.has_value(), c.valid) << c.text;
    // An invalid text gives an empty optional, which must not be dereferenced below.
    if (!c.valid) continue;
    EXPECT_EQ(version->numbers, c.numbers) << c.text;
    EXPECT_EQ(version->Text(), c.shown) << c.text;
  }
}

TEST(AddonVersion, ComparesAsDottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    std::strong_ordering order;
  };
  const Case cases[] = {
      {"1.10", "1.9", std::strong_ordering::greater},
      {"1.0", "1.0.0", std::strong_ordering::equal},
      {"1", "1.0.0.0", std::strong_ordering::equal},
      {"01.2", "1.2", std::strong_ordering::equal},
      {"1.0.0.1", "1", std::strong_ordering::greater},
      {"2", "1.65535.65535.65535", std::strong_ordering::greater},
      {"0.9", "0.10", std::strong_ordering::less},
      {"1.2.3", "1.2.4", std::strong_ordering::less},
      {"0", "0.0.0.1", std::strong_ordering::less},
  };
  for (const Case& c : cases) {
    const AddonVersion a = *ParseAddonVersion(c.a), b = *ParseAddonVersion(c.b);
    EXPECT_EQ(a <=> b, c.order) << c.a << " " << c.b;
    // Comparing 0 with an ordering reverses it, so greater becomes less and equal stays equal.
    // This checks that swapping the two sides gives the opposite answer.
    EXPECT_EQ(b <=> a, 0 <=> (a <=> b)) << c.a << " " << c.b;
    EXPECT_EQ(a == b, c.order == std::strong_ordering::equal) << c.a << " " << c.b;
  }
  // No version is no version 0: an installer that has none is told apart.
  EXPECT_NE(ParseAddonVersion(""), ParseAddonVersion("0"));
}

}  // namespace
}  // namespace tovik

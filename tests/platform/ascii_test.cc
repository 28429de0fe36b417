#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace tovik::platform {
namespace {

TEST(AsciiTest, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("ExeGadget", "exegadget"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("a", "ab"));
  // "@" and "`" sit next to "A" and "a", "[" and "{" after "Z" and "z"; none is a letter.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));
  // U+00C9 and U+00E9 in UTF-8 differ in a non-ASCII byte.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));
  for (int c = 0; c < 256; ++c) {
    char byte = static_cast<char>(c);
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(AsciiLower(byte), upper ? static_cast<char>(c + 32) : byte) << c;
    EXPECT_EQ(AsciiUpper(byte), lower ? static_cast<char>(c - 32) : byte) << c;
    EXPECT_EQ(IsAsciiLetter(byte), upper || lower) << c;
  }
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("SOFTWARE\\TOVIK", "software\\"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("soft", "software"));
}

}  // namespace
}  // namespace tovik::platform

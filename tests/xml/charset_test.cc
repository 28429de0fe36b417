/*
 * Text is converted between Shift_JIS and UTF-8 and compared byte for byte. LocalToUtf8 and
 * Utf8ToLocal are tested on whole strings, including zero bytes and bytes with no counterpart.
 * MultiByteToWide and WideToMultiByte, which go through UTF-16, are tested for the count they
 * report and for null on failure.
 */
#include "xml/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace tovik {
namespace {

// "ダミー" in Shift_JIS and in UTF-8.
const std::string kDummySjis = "\x83\x5F\x83\x7E\x81\x5B";
const std::string kDummyUtf8 = "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC";

TEST(CharsetTest, ConvertsBothWays) {
  struct Case {
    const char* name;
    std::string local;
    std::string utf8;
  } cases[] = {
      {"empty", "", ""},
      {"ascii", "list <item k=\"v\"/> \\ ~", "list <item k=\"v\"/> \\ ~"},
      {"katakana", kDummySjis, kDummyUtf8},
      {"mixed", "a" + kDummySjis + "\r\nb", "a" + kDummyUtf8 + "\r\nb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalToUtf8(c.local), c.utf8) << c.name;
    EXPECT_EQ(Utf8ToLocal(c.utf8), c.local) << c.name;
  }
  // Three characters take two bytes each in Shift_JIS and three each in UTF-8; no terminator is
  // included in the size.
  EXPECT_EQ(LocalToUtf8(kDummySjis).size(), 9u);
  EXPECT_EQ(Utf8ToLocal(kDummyUtf8).size(), 6u);
}

TEST(CharsetTest, StopsAtTheFirstZeroByte) {
  // The length is passed because a string built from the literal alone would already end before
  // the zero byte.
  EXPECT_EQ(LocalToUtf8(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf8ToLocal(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(Utf8ToLocal(std::string("\0x", 2)), "");
}

TEST(CharsetTest, SubstitutesWhatCannotBeConverted) {
  // U+00E9 has no form in code page 932: the default character, not an empty result.
  EXPECT_EQ(Utf8ToLocal("caf\xC3\xA9!"), "caf?!");
  // Malformed UTF-8 becomes U+FFFD, which code page 932 cannot hold either.
  EXPECT_EQ(Utf8ToLocal("a\xFF!\xE3\x83"), "a?!?");
  // An invalid Shift_JIS sequence becomes U+30FB, in UTF-8 E3 83 BB.
  EXPECT_EQ(LocalToUtf8("a\x85\x40z"), "a\xE3\x83\xBBz");
  EXPECT_EQ(LocalToUtf8("a\x81"), "a\xE3\x83\xBB");
}

TEST(CharsetTest, PrimitivesCountTheTerminator) {
  // The count starts at -7, which no conversion gives, so the 4 below (three characters and the
  // terminator) must have been written by the call.
  int32_t count = -7;
  std::shared_ptr<char16_t[]> wide = MultiByteToWide(kDummySjis.c_str(), count, 932);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::u16string(wide.get()), u"\u30C0\u30DF\u30FC");

  count = -7;
  std::shared_ptr<char[]> bytes = WideToMultiByte(wide.get(), count, platform::kCodePageUtf8);
  ASSERT_NE(bytes, nullptr);
  // Nine bytes of UTF-8 and the terminator.
  EXPECT_EQ(count, 10);
  EXPECT_EQ(std::string(bytes.get()), kDummyUtf8);

  count = -7;
  wide = MultiByteToWide("", count, platform::kCodePageUtf8);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(wide[0], u'\0');
}

// One count serves all four calls and is checked at the end, so a write by any of them shows.
TEST(CharsetTest, FailureGivesNullAndLeavesTheCount) {
  int32_t count = -7;
  EXPECT_EQ(MultiByteToWide("abc", count, 4), nullptr);
  EXPECT_EQ(MultiByteToWide(nullptr, count, 932), nullptr);
  EXPECT_EQ(WideToMultiByte(u"abc", count, 4), nullptr);
  EXPECT_EQ(WideToMultiByte(nullptr, count, 932), nullptr);
  EXPECT_EQ(count, -7);
}

}  // namespace
}  // namespace tovik

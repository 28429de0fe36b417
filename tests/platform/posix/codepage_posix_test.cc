// The conversions of the Linux stand-in where they read bad input otherwise
// than Windows does (tests/platform/win32/ has Windows' answers).
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "tests/support/codepage_calls.h"

namespace tovik::platform {
namespace {

using test::Decode;
using test::Encode;

TEST(CodePagePosixTest, BadInputAsTheStandInReadsIt) {
  // A lead byte takes only a byte that can follow it; 0xFD to 0xFF are no
  // characters of the code page.
  EXPECT_EQ(Decode(932, "a\x81\x20z"), u"a\u30FB z");
  EXPECT_EQ(Decode(932, "\xFD\xFE\xFF"), u"\u30FB\u30FB\u30FB");
  // Every byte of an overlong form or a surrogate is one U+FFFD.
  EXPECT_EQ(Decode(kCodePageUtf8, "\xC0\xAF\xE0\x80\xAF"), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Decode(kCodePageUtf8, "\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(Decode(kCodePageUtf8, "\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");
  // A surrogate pair is one character, so one "?".
  EXPECT_EQ(Encode(932, u"a\U0001F600b"), "a?b");
}

}  // namespace
}  // namespace tovik::platform

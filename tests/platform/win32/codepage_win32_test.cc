// Windows' answers where its conversions read bad input otherwise than the
// Linux stand-in (tests/platform/posix/codepage_posix_test.cc), and the call
// the program makes to keep look-alikes out.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/codepage.h"
#include "tests/support/codepage_calls.h"

namespace tovik::platform {
namespace {

using test::Decode;
using test::Encode;

// The program's texts are Shift_JIS on every Windows, whatever its code page
// for programs that are not Unicode.
TEST(CodePageWin32Test, LocalCodePageIsFixed932WhateverTheAnsiCodePage) {
  EXPECT_EQ(LocalCodePage(), 932u);
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(IsLocalLeadByte(static_cast<unsigned char>(b)),
              IsDBCSLeadByteEx(932, static_cast<BYTE>(b)) != 0)
        << b;
  }
}

TEST(CodePageWin32Test, BadInputAsWindowsReadsIt) {
  // A lead byte takes the next byte whatever it is; 0xFD to 0xFF are
  // characters of the private use area.
  EXPECT_EQ(Decode(932, "a\x81\x20z"), u"a\u30FBz");
  EXPECT_EQ(Decode(932, "\xFD\xFE\xFF"), u"\uF8F1\uF8F2\uF8F3");
  // Never a failure, never a character that was not there.
  EXPECT_EQ(Decode(kCodePageUtf8, "\xC0\xAF\xE0\x80\xAF").find_first_not_of(u'\uFFFD'),
            std::u16string::npos);
  EXPECT_EQ(Decode(kCodePageUtf8, "\xED\xA0\x80").find_first_not_of(u'\uFFFD'),
            std::u16string::npos);
  // Each unit of a surrogate pair is a character the code page lacks.
  EXPECT_EQ(Encode(932, u"a\U0001F600b"), "a??b");
}

// The fault that WC_NO_BEST_FIT_CHARS mends: the plain call turns "¥" into the
// backslash. (CodePageTest.ACharacterTheCodePageLacksNeverBecomesALookAlike
// checks the program's own conversion.)
TEST(CodePageWin32Test, WithoutTheMendTheSystemGivesALookAlike) {
  char bytes[8] = {};
  int n = WideCharToMultiByte(932, 0, L"\u00A5", -1, bytes, sizeof bytes, nullptr, nullptr);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(bytes[0], '\\');
  EXPECT_EQ(Encode(932, u"\u00A5"), "?");
  // UTF-8 takes no flag at all: the call must not be refused.
  EXPECT_EQ(Encode(kCodePageUtf8, u"\u00A5"), "\xC2\xA5");
}

}  // namespace
}  // namespace tovik::platform

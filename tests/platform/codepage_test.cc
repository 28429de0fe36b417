#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/codepage_calls.h"

namespace tovik::platform {
namespace {

using test::DecodeTerminated;
using test::EncodeTerminated;

std::u16string Z(std::u16string s) { return s + u'\0'; }
std::string Z(std::string s) { return s + '\0'; }

TEST(CodePageTest, LocalCodePageIsShiftJisByDefault) {
  EXPECT_EQ(LocalCodePage(), 932u);
  EXPECT_TRUE(IsLocalLeadByte(0x81));
  EXPECT_TRUE(IsLocalLeadByte(0xFC));
  EXPECT_FALSE(IsLocalLeadByte(0x5C));
  EXPECT_FALSE(IsLocalLeadByte(0xA1));  // half-width katakana stand alone
}

TEST(CodePageTest, ShiftJisToUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;  // without the terminator
  } cases[] = {
      {"empty", "", u""},
      {"ascii", "Abc 123", u"Abc 123"},
      {"katakana", "\x83\x5F\x83\x7E\x81\x5B", u"\u30C0\u30DF\u30FC"},
      // Code page 932 keeps the backslash and the tilde; the wave dash row is
      // the full-width tilde, as Windows maps it.
      {"cp932 rows", "\\~\x81\x60\x81\x5F", u"\\~\uFF5E\uFF3C"},
      {"half-width", "\xB1\xDF", u"\uFF71\uFF9F"},
      {"nec row", "\x87\x40", u"\u2460"},
      {"user-defined", "\xF0\x40", u"\uE000"},
      // Invalid sequences become U+30FB and the conversion goes on (how far
      // a bad pair reaches differs: tests/platform/posix/ and win32/).
      {"unassigned pair", "a\x85\x40z", u"a\u30FBz"},
      {"lead byte at end", "a\x81", u"a\u30FB"},
      // Reading stops at the first zero.
      {"zero inside", std::string("ab\0cd", 5), u"ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeTerminated(932, c.bytes), Z(c.units)) << c.name;
  }
}

TEST(CodePageTest, Utf8ToUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"katakana", "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC", u"\u30C0\u30DF\u30FC"},
      {"astral", "\xF0\x9F\x98\x80", u"\U0001F600"},
      // Each broken sequence becomes one U+FFFD; the byte that broke it starts
      // afresh. (How many an overlong form or a surrogate gives differs by
      // platform: tests/platform/posix/ and win32/.)
      {"lone lead", "a\xC3(", u"a\uFFFD("},
      {"cut short", "\xE3\x83z", u"\uFFFDz"},
      {"cut at end", "\xE3\x83", u"\uFFFD"},
      {"stray continuation", "\x80\xBF", u"\uFFFD\uFFFD"},
      {"invalid bytes", "\xFE\xFF", u"\uFFFD\uFFFD"},
      {"zero inside", std::string("\xC3\xA9\0x", 4), u"\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeTerminated(kCodePageUtf8, c.bytes), Z(c.units)) << c.name;
  }
}

TEST(CodePageTest, Utf16ToShiftJis) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {"empty", u"", ""},
      {"katakana", u"\u30C0\u30DF\u30FC", "\x83\x5F\x83\x7E\x81\x5B"},
      {"backslash", u"a\\b", "a\\b"},
      // What the code page cannot hold becomes "?" (a surrogate pair: per platform).
      {"unmappable", u"x\u00E9\u4E02y", "x??y"},
      {"lone surrogate", std::u16string(1, u'\xD800') + u"z", "?z"},
      {"zero inside", std::u16string(u"ab\0c", 4), "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeTerminated(932, c.units), Z(c.bytes)) << c.name;
  }
}

// Without care, Windows converts a character that the code page lacks to a
// look-alike that it has ("best fit"): "¥" becomes the backslash, which every
// path then takes for a separator. Each must become the default character.
TEST(CodePageTest, ACharacterTheCodePageLacksNeverBecomesALookAlike) {
  struct Case {
    const char* name;
    std::u16string units;
  } cases[] = {
      {"yen sign", u"a\u00A5b"},
      {"overline", u"a\u203Eb"},
      {"set minus", u"a\u2216b"},
      {"small reverse solidus", u"a\uFE68b"},
      {"latin small a with grave", u"a\u00E0b"},
      {"cent sign", u"a\u00A2b"},
      {"pound sign", u"a\u00A3b"},
      {"not sign", u"a\u00ACb"},
      {"em dash", u"a\u2014b"},
      {"double vertical line", u"a\u2016b"},
      {"minus sign", u"a\u2212b"},
      {"wave dash", u"a\u301Cb"},
      {"fullwidth yen (held: stays itself)", u"a\uFFE5b"},
  };
  for (const Case& c : cases) {
    std::string bytes = EncodeTerminated(932, c.units);
    EXPECT_EQ(bytes.find('\\'), std::string::npos) << c.name;
    EXPECT_EQ(bytes.find('~'), std::string::npos) << c.name;
    if (c.units[1] != u'\uFFE5') {
      EXPECT_EQ(bytes, Z("a?b")) << c.name;
    }
  }
  EXPECT_EQ(EncodeTerminated(932, u"\uFFE5"), Z("\x81\x8F"));
}

TEST(CodePageTest, Utf16ToUtf8) {
  EXPECT_EQ(EncodeTerminated(kCodePageUtf8, u"\u30C0\u30DF\u30FC"),
            Z("\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC"));
  EXPECT_EQ(EncodeTerminated(kCodePageUtf8, u"\u00E9\U0001F600"), Z("\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_EQ(EncodeTerminated(kCodePageUtf8, std::u16string(1, u'\xDC00') + u"x"),
            Z("\xEF\xBF\xBDx"));
}

TEST(CodePageTest, LastCharacterIsNotATrailingByte) {
  const std::string so = "\x83\x5C";   // "ソ", whose trailing byte is a backslash
  const std::string hyo = "\x95\x5C";  // "表", likewise
  EXPECT_TRUE(LastCharIs("a\\", '\\'));
  EXPECT_TRUE(LastCharIs("\\", '\\'));
  EXPECT_TRUE(LastCharIs(so + "\\", '\\'));
  EXPECT_FALSE(LastCharIs(so, '\\'));
  EXPECT_FALSE(LastCharIs("a\\" + hyo, '\\'));
  EXPECT_FALSE(LastCharIs("", '\\'));
  EXPECT_TRUE(LastCharIs("\x83/", '/'));  // "/" cannot trail a lead byte
}

TEST(CodePageTest, CountsAndFailures) {
  // The terminator alone converts with a count of 1.
  EXPECT_EQ(CodePageToUtf16(932, "", nullptr, 0), 1);
  EXPECT_EQ(Utf16ToCodePage(kCodePageUtf8, u"", nullptr, 0), 1);
  // A target too small, a missing source and an unknown code page give 0.
  char16_t small[2];
  EXPECT_EQ(CodePageToUtf16(932, "abc", small, 2), 0);
  char bytes[2];
  EXPECT_EQ(Utf16ToCodePage(932, u"abc", bytes, 2), 0);
  EXPECT_EQ(CodePageToUtf16(932, nullptr, nullptr, 0), 0);
  EXPECT_EQ(CodePageToUtf16(4, "abc", nullptr, 0), 0);
  EXPECT_EQ(Utf16ToCodePage(4, u"abc", nullptr, 0), 0);
  EXPECT_EQ(Utf16ToCodePage(932, nullptr, nullptr, 0), 0);
}

TEST(CodePageTest, CountsHoldTheTerminator) {
  // "ダミー": three characters, six bytes of Shift_JIS, nine of UTF-8.
  const std::u16string wide = DecodeTerminated(932, "\x83\x5F\x83\x7E\x81\x5B");
  EXPECT_EQ(wide, Z(u"\u30C0\u30DF\u30FC"));
  EXPECT_EQ(CodePageToUtf16(932, "\x83\x5F\x83\x7E\x81\x5B", nullptr, 0), 4);
  EXPECT_EQ(Utf16ToCodePage(kCodePageUtf8, wide.c_str(), nullptr, 0), 10);
  EXPECT_EQ(EncodeTerminated(kCodePageUtf8, wide.substr(0, 3)),
            Z("\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC"));
  EXPECT_EQ(DecodeTerminated(kCodePageUtf8, ""), Z(u""));
}

}  // namespace
}  // namespace tovik::platform

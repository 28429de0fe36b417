#include "platform/local_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace tovik::platform {
namespace {

const std::string kJose = "jos\xC3\xA9";                           // é is not in 932
const std::string kHost = "\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88";  // ホスト

std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    s = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
         static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    s = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  }
  return s;
}

TEST(LocalText, CodePageHoldsNoTextThatComesBackChanged) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII \\ ~", true},
      {kHost, true},
      {"\xEF\xBD\x9E", true},   // ～ (U+FF5E), the row 0x8160 itself
      {"\xC2\xA5", false},      // ¥ would come back as a backslash
      {"\xE3\x80\x9C", false},  // 〜 (U+301C) would come back as ～
      {"\xE2\x80\xBE", false},  // ‾ would come back as a tilde
      {kJose, false},           // é becomes "?"
      {"a?b", true},            // its own question marks are no loss
      {"\xC3", false},          // not UTF-8
      {std::string("a\0b", 3), false},
  };
  for (const auto& [utf8, holds] : cases) {
    EXPECT_EQ(LocalCodePageHolds(utf8), holds) << utf8;
  }
}

TEST(LocalText, EveryCharacterRoundTripsAndNoneBecomesASeparator) {
  for (char32_t cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0x3FF) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8 = Utf8Of(cp);
    std::string local = Utf8ToLocalEscaped(utf8);
    ASSERT_EQ(LocalEscapedToUtf8(local), utf8) << std::hex << static_cast<uint32_t>(cp);
    // Only ASCII stays ASCII: "¥" and "‾" are escaped rather than becoming
    // a backslash and a tilde.
    if (cp >= 0x80) {
      ASSERT_GE(static_cast<unsigned char>(local[0]), 0x80u)
          << std::hex << static_cast<uint32_t>(cp);
    }
  }
}

// What the Windows calls get: the Shift_JIS text and the escaped characters
// that 932 lacks, all as themselves in UTF-16, and back to the same bytes.
TEST(LocalText, Utf16FormKeepsEveryCharacterAndComesBack) {
  struct Case {
    std::u16string wide;
    std::string local;
  };
  const Case cases[] = {
      {u"C:\\\u30DB\u30B9\u30C8\\engadget.xml", "C:\\\x83z\x83X\x83g\\engadget.xml"},
      {u"C:\\Users\\Jos\u00E9",
       "C:\\Users\\Jos\xFF"
       "0000E9"},
      {u"\U0001F600",
       "\xFF"
       "01F600"},
      {u"\u30BD\\", "\x83\x5C\\"},  // the second byte of ソ is the backslash's
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToLocalEscaped(c.wide), c.local);
    EXPECT_EQ(LocalToUtf16(c.local), c.wide);
  }
  // A lone surrogate, which no file name of ours can hold exactly, becomes
  // U+FFFD and is never dropped.
  EXPECT_EQ(LocalToUtf16(Utf16ToLocalEscaped(u"a\xD800z")), u"a\uFFFDz");
}

// A message that quotes a name or a path stays on one line, whatever the
// name holds; Shift_JIS and UTF-8 bytes pass as they are.
TEST(LocalText, OnOneLineEscapesControlCharactersOnly) {
  EXPECT_EQ(OnOneLine("a\nb\r\tc\x7F"), "a\\x0Ab\\x0D\\x09c\\x7F");
  EXPECT_EQ(OnOneLine(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(OnOneLine("\x83\x5C \xC3\xA9"), "\x83\x5C \xC3\xA9");
}

}  // namespace
}  // namespace tovik::platform

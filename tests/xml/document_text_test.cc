#include "xml/document_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik {
namespace {

// "ダミー" in Shift_JIS and in UTF-8.
const std::string kDummySjis = "\x83\x5F\x83\x7E\x81\x5B";
const std::string kDummyUtf8 = "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC";

TEST(DocumentTextTest, ConvertsBothWays) {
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
    EXPECT_EQ(LocalToDocumentText(c.local), c.utf8) << c.name;
    EXPECT_EQ(DocumentTextToLocal(c.utf8), c.local) << c.name;
  }
  EXPECT_EQ(LocalToDocumentText(kDummySjis).size(), 9u);
  EXPECT_EQ(DocumentTextToLocal(kDummyUtf8).size(), 6u);
}

TEST(DocumentTextTest, StopsAtTheFirstZeroByte) {
  EXPECT_EQ(LocalToDocumentText(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(DocumentTextToLocal(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(DocumentTextToLocal(std::string("\0x", 2)), "");
}

TEST(DocumentTextTest, SubstitutesWhatCannotBeConverted) {
  // U+00E9 has no form in code page 932: the default character, not an empty result.
  EXPECT_EQ(DocumentTextToLocal("caf\xC3\xA9!"), "caf?!");
  // Malformed UTF-8 becomes U+FFFD, which code page 932 cannot hold either.
  EXPECT_EQ(DocumentTextToLocal("a\xFF!\xE3\x83"), "a?!?");
  // An invalid Shift_JIS sequence becomes U+30FB, in UTF-8 E3 83 BB.
  EXPECT_EQ(LocalToDocumentText("a\x85\x40z"), "a\xE3\x83\xBBz");
  EXPECT_EQ(LocalToDocumentText("a\x81"), "a\xE3\x83\xBB");
}

}  // namespace
}  // namespace tovik

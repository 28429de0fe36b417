#include "package/pack_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pack_test_util.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/local_text.h"

namespace tovik {
namespace {

using test::kHyo;
using test::kSo;

TEST(PackNames, LeavingTheDestination) {
  const std::pair<std::string, bool> cases[] = {
      {"a", false},
      {"a\\b\\c.txt", false},
      {"..a", false},
      {"a..", false},
      {"...", false},
      {"a\\.\\b", false},
      {"", false},
      {kSo + "..", false},  // "ソ..": the 0x5C belongs to ソ
      {"d\\" + kHyo + "..\\x", false},
      {"..", true},
      {"..\\a", true},
      {"a\\..", true},
      {"a\\..\\..\\b", true},
      {"a/../b", true},  // the slash separates on Linux and Windows alike
      {"a\\../b", true},
      {"\\a", true},
      {"/a", true},
      {"C:\\a", true},
      {"c:a", true},
      {"\x82/..", true},  // a lead byte before "/" stands alone
      {kSo + "\\..", true},
  };
  for (const auto& [name, leaves] : cases) EXPECT_EQ(NameLeavesDestination(name), leaves) << name;
}

TEST(PackNames, FoldingLeavesTrailingBytesAlone) {
  EXPECT_EQ(FoldName("ABC\\Read.ME"), "abc\\read.me");
  EXPECT_EQ(FoldName("\x83\x41"
                     "A"),
            "\x83\x41"
            "a");                       // ア keeps its trailing "A"
  EXPECT_EQ(FoldName("\x83"), "\x83");  // a lone lead byte at the end
  EXPECT_TRUE(platform::LocalEqualsIgnoringCase("Top\\File.TXT", "top\\file.txt"));
  EXPECT_FALSE(platform::LocalEqualsIgnoringCase("\x83\x41", "\x83\x61"));
}

// Fault: names were folded in their ASCII letters only, so that names that
// NTFS takes as one (full-width Latin, Greek, Cyrillic letters, Roman
// numerals) were packed and checked as two, and on Windows the second
// overwrote the first.
TEST(PackNames, NamesThatNtfsTakesAsOneFoldAlike) {
  const std::pair<std::string, std::string> one[] = {
      {"\x82\x60.txt", "\x82\x81.txt"},  // Ａ ａ
      {"\x82\x79", "\x82\x9A"},          // Ｚ ｚ
      {"\x83\x9F.txt", "\x83\xBF.txt"},  // Α α
      {"\x83\xB6", "\x83\xD6"},          // Ω ω
      {"\x84\x44\\f", "\x84\x74\\F"},    // Д д, as folders
      {"\x84\x46", "\x84\x76"},          // Ё ё, outside the alphabet's order
      {"\x84\x4E", "\x84\x7E"},          // Н н, before the gap at 0x847F
      {"\x84\x4F", "\x84\x80"},          // О о, after it
      {"\x84\x60", "\x84\x91"},          // Я я
      {"\x87\x54", "\xFA\x40"},          // Ⅰ ⅰ, the NEC and the IBM rows
      {"\xFA\x4A", "\xEE\xEF"},          // Ⅰ ⅰ, the IBM and the NEC-selected rows
      {"G\\\x82\x60" + kSo, "g\\\x82\x81" + kSo},
  };
  for (const auto& [a, b] : one) {
    EXPECT_EQ(FoldName(a), FoldName(b)) << a << " " << b;
    EXPECT_EQ(NameKey(a), NameKey(b)) << a << " " << b;
    EXPECT_TRUE(platform::LocalEqualsIgnoringCase(a, b)) << a << " " << b;
    EXPECT_NE(NameKey(a, false), NameKey(b, false)) << a << " " << b;
  }
  // Kana have no case: small and full-size kana, half-width katakana, and
  // the letters beside the gap stay apart.
  const std::pair<std::string, std::string> two[] = {
      {"\x82\x9F", "\x82\xA0"},  // ぁ あ
      {"\x83\x40", "\x83\x41"},  // ァ ア
      {"\xA7", "\xB1"},          // ｧ ｱ
      {"\x84\x7E", "\x84\x80"},  // н о
      {"\x81\xF0", "A"},         // Å (the Angstrom sign) is no letter A
      {"\x82\x60", "A"},         // Ａ is no A
  };
  for (const auto& [a, b] : two) {
    EXPECT_NE(FoldName(a), FoldName(b)) << a << " " << b;
    EXPECT_NE(NameKey(a), NameKey(b)) << a << " " << b;
    EXPECT_FALSE(platform::LocalEqualsIgnoringCase(a, b)) << a << " " << b;
  }
}

// The folding table against the code page's conversion on this platform:
// every double-byte character of the blocks that have a case folds to the
// code page's spelling of its small letter, found from UTF-16, and every
// other character stays as it is.
TEST(PackNames, EveryLetterOfTheCodePageWithACaseIsFolded) {
  struct Block {
    char16_t first, last, toSmall;
  };
  const Block blocks[] = {
      {u'\uFF21', u'\uFF3A', 0x20},  // full-width Latin
      {u'\u0391', u'\u03A9', 0x20},  // Greek
      {u'\u0410', u'\u042F', 0x20},  // Cyrillic
      {u'\u0401', u'\u0401', 0x50},  // Ё
      {u'\u2160', u'\u216F', 0x10},  // Roman numerals
  };
  int folded = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!platform::IsLocalLeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string c{static_cast<char>(lead), static_cast<char>(trail)};
      if (platform::LocalCharLength(c, 0) != 2) continue;
      const std::u16string wide = platform::LocalToUtf16(c);
      std::string expected = c;
      for (const Block& block : blocks) {
        if (wide.size() != 1) continue;
        char16_t small = 0;
        if (wide[0] >= block.first && wide[0] <= block.last) {
          small = static_cast<char16_t>(wide[0] + block.toSmall);
        } else if (wide[0] >= block.first + block.toSmall &&
                   wide[0] <= block.last + block.toSmall) {
          small = wide[0];  // a small letter, in whichever spelling
        }
        if (small != 0) expected = platform::Utf16ToLocalEscaped(std::u16string(1, small));
      }
      const std::string result = FoldName(c);
      if (result != c) ++folded;
      ASSERT_EQ(result, expected) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_EQ(folded, 26 + 24 + 33 + 30);
}

// Keys are the names as they land on disk: UTF-8, one separator, letter case
// folded.
TEST(PackNames, KeysOfNamesAndTheirFolders) {
  EXPECT_EQ(NameKey("Top\\\\.\\Sub\\"), "top\\sub");
  EXPECT_EQ(NameKey("Top/Sub", false), "Top\\Sub");
  EXPECT_EQ(ParentKey("Top\\Sub\\f.txt"), "top\\sub");
  EXPECT_EQ(ParentKey("Top\\Sub\\"), "top");
  EXPECT_EQ(ParentKey("f.txt"), "");
  EXPECT_EQ(ParentKey(kSo + "\\" + kHyo), test::kSoUtf8);
  EXPECT_EQ(NameKey("\x83\x41"), NameKey("\x83\x41"));  // ア's trailing "A" is no letter
  EXPECT_NE(NameKey("\x83\x41"), NameKey("\x83\x61"));
  // Three spellings of the middle dot land on one file.
  EXPECT_EQ(NameKey("\x85\x40"), NameKey("\x81\x45"));
  EXPECT_EQ(NameKey("\x86\x40"), NameKey("\x81\x45"));
}

// Each rule of the name once, and names on the edge of one that pass.
TEST(PackNames, NamesThatCannotBeCreatedAsTheyStandAreRefused) {
  const std::pair<std::string, const char*> cases[] = {
      {"G\\x.txt", nullptr},
      {"G\\" + kSo + "\\" + kHyo + ".txt", nullptr},
      {"G\\.hidden\\a..b", nullptr},
      {"G\\CONSOLE\\COM0\\LPT10\\NULL.txt\\xcon", nullptr},
      {"G\\" + std::string(255, 'y'), nullptr},
      {"G\\" + std::string(85, '\xBC'), nullptr},  // 85 half-width ｼ: 255 bytes in UTF-8
      {"", "the name is empty"},
      {"..\\x", "leaves the destination"},
      {"\\\\server\\share\\x", "leaves the destination"},
      {"C:x", "leaves the destination"},
      {std::string("G\\a\0b", 5), "zero byte"},
      {"G\\\x85\x40", "no characters of the local code page"},
      {"G\\\x86\x40", "no characters of the local code page"},
      {"G\\\xED\x40", "no characters of the local code page"},  // the NEC form of 纊
      {"G\\\x81", "no characters of the local code page"},      // a lone lead byte
      {"G\\" + std::string(4094, 'a'), "longer than 4095 bytes"},
      {"G\\x\\", "a component is empty"},
      {"G\\\\x", "a component is empty"},
      {"G\\x\\.", "a component is \".\""},
      {"G\\.\\x", "a component is \".\""},
      {"G\\" + std::string(256, 'y'), "longer than 255 bytes"},
      {"G\\" + std::string(86, '\xBC'), "longer than 255 bytes"},
      {"G\\a\nb", "control character"},
      {"G\\a\x1F", "control character"},
      {"G\\a\x7F", "control character"},
      {"G\\a:b", "Windows refuses"},
      {"G\\a<b", "Windows refuses"},
      {"G\\a>b", "Windows refuses"},
      {"G\\a\"b", "Windows refuses"},
      {"G\\a|b", "Windows refuses"},
      {"G\\a?b", "Windows refuses"},
      {"G\\a*b", "Windows refuses"},
      {"G\\x.", "Windows drops"},
      {"G\\x \\y", "Windows drops"},
      {"G\\...", "Windows drops"},
      {"G\\con", "device name of Windows"},
      {"G\\Aux.txt", "device name of Windows"},
      {"G\\NUL .tar.gz", "device name of Windows"},
      {"G\\prn\\x", "device name of Windows"},
      {"G\\COM1", "device name of Windows"},
      {"G\\lpt9.log", "device name of Windows"},
  };
  for (const auto& [name, reason] : cases) {
    std::string why = "unchanged";
    bool created = NameCanBeCreated(name, &why);
    EXPECT_EQ(created, reason == nullptr) << name;
    if (reason == nullptr) {
      EXPECT_EQ(why, "unchanged") << name;
    } else {
      EXPECT_NE(why.find(reason), std::string::npos) << name << ": " << why;
      EXPECT_EQ(std::count_if(why.begin(), why.end(), [](char c) { return c < 0x20 || c > 0x7E; }),
                0)
          << why;
    }
  }
}

// A folder's name may end in one separator (packers write folders so); a
// file's may not, and no folder may end in two.
TEST(PackNames, AFolderNameMayEndInOneSeparator) {
  EXPECT_TRUE(NameCanBeCreated("G\\", nullptr, true));
  EXPECT_TRUE(NameCanBeCreated("G\\sub\\", nullptr, true));
  EXPECT_FALSE(NameCanBeCreated("G\\", nullptr, false));
  EXPECT_FALSE(NameCanBeCreated("G\\\\", nullptr, true));
  EXPECT_FALSE(NameCanBeCreated("G\\.\\", nullptr, true));
  EXPECT_FALSE(NameCanBeCreated("\\", nullptr, true));
}

// Trailing bytes of double-byte characters are no characters of their own:
// ポ ends in 0x7C ("|"), ソ in 0x5C (a backslash).
TEST(PackNames, TrailingBytesAreNoForbiddenCharactersNorSeparators) {
  EXPECT_TRUE(NameCanBeCreated("G\\\x83\x7C"));
  EXPECT_TRUE(NameCanBeCreated("G\\" + kSo));
  EXPECT_TRUE(NameCanBeCreated("G\\" + kSo + "\\" + kHyo));
}

}  // namespace
}  // namespace tovik

#include "package/pack_names.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pack_test_util.h"
#include "platform/codepage.h"
#include "platform/file.h"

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

TEST(PackNames, FoldingLeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(FoldName("ABC\\Read.ME"), "abc\\read.me");
  EXPECT_EQ(FoldName("\x83\x41"
                     "A"),
            "\x83\x41"
            "a");                               // ア keeps its trailing "A"
  EXPECT_EQ(FoldName("\x82\x60"), "\x82\x60");  // full-width Ａ is not folded
  EXPECT_EQ(FoldName("\x83"), "\x83");          // a lone lead byte at the end
  EXPECT_TRUE(platform::LocalEqualsIgnoringCase("Top\\File.TXT", "top\\file.txt"));
  EXPECT_FALSE(platform::LocalEqualsIgnoringCase("\x83\x41", "\x83\x61"));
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

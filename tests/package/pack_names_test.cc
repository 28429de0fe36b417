#include "package/pack_names.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

#include <algorithm>

#include "pack_test_util.h"
#include "platform/file.h"

namespace tovik {
namespace {

using testing::kHyo;
using testing::kSo;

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

TEST(PackNames, LastCharacterIsNotATrailingByte) {
  EXPECT_TRUE(LastCharIs("a\\", '\\'));
  EXPECT_TRUE(LastCharIs("\\", '\\'));
  EXPECT_TRUE(LastCharIs(kSo + "\\", '\\'));
  EXPECT_FALSE(LastCharIs(kSo, '\\'));
  EXPECT_FALSE(LastCharIs("a\\" + kHyo, '\\'));
  EXPECT_FALSE(LastCharIs("", '\\'));
  EXPECT_TRUE(
      LastCharIs("\x83"
                 "/",
                 '/'));  // "/" cannot trail a lead byte
}

TEST(PackNames, KeysOfNamesAndTheirFolders) {
  EXPECT_EQ(NameKey("Top\\\\.\\Sub\\"), "top\\sub");
  EXPECT_EQ(NameKey("Top/Sub", false), "Top\\Sub");
  EXPECT_EQ(ParentKey("Top\\Sub\\f.txt"), "top\\sub");
  EXPECT_EQ(ParentKey("Top\\Sub\\"), "top");
  EXPECT_EQ(ParentKey("f.txt"), "");
  EXPECT_EQ(ParentKey(kSo + "\\" + kHyo), kSo);
}

// The split must see exactly the separators that the file layer makes of a
// name: every lead byte before every second byte, between two plain letters.
TEST(PackNames, SplitAgreesWithTheFileLayer) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 1; second <= 0xFF; ++second) {
      std::string name =
          std::string("a") + static_cast<char>(lead) + static_cast<char>(second) + "b";
      std::string native = platform::NativePath(name);
      size_t slashes = static_cast<size_t>(std::count(native.begin(), native.end(), '/'));
      ASSERT_EQ(SplitName(name).size(), slashes + 1) << std::hex << lead << " " << second;
    }
  }
}

}  // namespace
}  // namespace tovik

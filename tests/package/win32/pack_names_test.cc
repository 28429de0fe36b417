// Names against the file layer of Windows: it converts a name from the local
// code page to UTF-16 itself (LocalToUtf16), and that conversion decides
// which bytes are separators.
#include "package/pack_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/local_text.h"
#include "tests/support/test_folder.h"

namespace tovik {
namespace {

// The separators that the system sees in name: backslashes and slashes.
size_t SystemSeparators(const std::string& name) {
  std::u16string wide = platform::LocalToUtf16(name);
  return static_cast<size_t>(
      std::count_if(wide.begin(), wide.end(), [](char16_t c) { return c == u'\\' || c == u'/'; }));
}

// The split sees the separators that the system makes of a name, every lead
// byte before every second byte between two plain letters; where they differ
// (a lead byte before a byte that cannot end its character, which the
// system may take as one character with it), the name is never created.
TEST(PackNames, SplitAgreesWithTheFileLayerOrTheNameIsRefused) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int second = 1; second <= 0xFF; ++second) {
      std::string name =
          std::string("a") + static_cast<char>(lead) + static_cast<char>(second) + "b";
      if (SplitName(name).size() == SystemSeparators(name) + 1) continue;
      ASSERT_FALSE(NameCanBeCreated(name)) << std::hex << lead << " " << second;
      ASSERT_FALSE(NameCanBeCreated(name, nullptr, true)) << std::hex << lead << " " << second;
    }
  }
}

// The file system of Windows takes a letter and its fold for one name: a
// file made under the folded name is found under every spelling that folds
// to it, so that the archive's check refuses exactly the names that would
// land on one file. Characters without case stay names of their own.
TEST(PackNames, TheFileSystemTakesEveryFoldedNameForItsOriginal) {
  test::TestFolder temp{"package"};
  const std::string folder = temp.Program() + "\\";
  int folded = 0;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const std::string c{static_cast<char>(lead), static_cast<char>(trail)};
      if (platform::LocalCharLength(c, 0) != 2 || FoldName(c) == c) continue;
      ++folded;
      if (!platform::PathExists(folder + FoldName(c))) {
        platform::File file;
        ASSERT_TRUE(file.OpenCreate(folder + FoldName(c)));
        file.Close();
      }
      EXPECT_TRUE(platform::PathExists(folder + c)) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_EQ(folded, 26 + 24 + 33 + 30);

  const std::pair<std::string, std::string> apart[] = {
      {"\x82\x9F", "\x82\xA0"},  // ぁ あ
      {"\x83\x40", "\x83\x41"},  // ァ ア
      {"\xA7", "\xB1"},          // ｧ ｱ
      {"\x81\xF0", "\xE5"},      // Å (the Angstrom sign), and ﾕ
      {"\x82\x81", "a"},         // ａ is no a
  };
  for (const auto& [a, b] : apart) {
    platform::File file;
    ASSERT_TRUE(file.OpenCreate(folder + a));
    file.Close();
    EXPECT_FALSE(platform::PathExists(folder + b)) << a << " " << b;
  }
}

}  // namespace
}  // namespace tovik

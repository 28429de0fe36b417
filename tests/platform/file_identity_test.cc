// Telling whether two paths lead to one item, as every platform answers it.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/platform/file_fixture.h"
#include "tests/support/file_bytes.h"

namespace tovik::platform {
namespace {

using test::FileTest;

// "ソ", whose trailing byte in Shift_JIS is the backslash.
const std::string kSo = "\x83\x5C";

TEST_F(FileTest, OneItemByAnyNameIsTheSameFileAndNoOtherIs) {
  test::WriteBytes(native_ / "a.txt", "same bytes");
  test::WriteBytes(native_ / "b.txt", "same bytes");
  ASSERT_TRUE(CreateFolder(root_ + "\\" + kSo));
  test::WriteBytes(folder_.Native("\xE3\x82\xBD") / "c.txt", "c");
  ASSERT_TRUE(LinkFile(root_ + "\\a.txt", root_ + "\\second name"));
  struct Case {
    const char* what;
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"one path twice", root_ + "\\a.txt", root_ + "\\a.txt", true},
      {"another spelling", root_ + "\\a.txt", root_ + "\\" + kSo + "\\..\\.\\a.txt", true},
      {"a second name", root_ + "\\a.txt", root_ + "\\second name", true},
      {"a folder and itself", root_, root_ + "\\" + kSo + "\\..", true},
      {"a file in a double-byte folder", root_ + "\\" + kSo + "\\c.txt",
       root_ + "\\" + kSo + "\\.\\c.txt", true},
      {"two files of the same bytes", root_ + "\\a.txt", root_ + "\\b.txt", false},
      {"a file and its folder", root_ + "\\a.txt", root_, false},
      {"a missing file", root_ + "\\missing", root_ + "\\missing", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSameFile(c.a, c.b), c.same) << c.what;
  }
  FileIdentity identity;
  EXPECT_FALSE(GetFileIdentity(root_ + "\\missing", &identity));
  EXPECT_FALSE(GetFileIdentity("", &identity));
  // The identity belongs to the item: a file given a new name keeps it.
  ASSERT_TRUE(GetFileIdentity(root_ + "\\b.txt", &identity));
  ASSERT_TRUE(RenameFile(root_ + "\\b.txt", root_ + "\\renamed.txt"));
  FileIdentity renamed;
  ASSERT_TRUE(GetFileIdentity(root_ + "\\renamed.txt", &renamed));
  EXPECT_EQ(identity, renamed);
}

}  // namespace
}  // namespace tovik::platform

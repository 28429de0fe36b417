// The folder walk's root as the program names it (portable cases; the walk
// itself is tested with the extraction, per platform).
#include "platform/folder_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::platform {
namespace {

// "ソ" in Shift_JIS: its trailing byte is the backslash's.
constexpr char kSo[] = "\x83\x5C";

TEST(FolderTreeRoot, RootEndingInADoubleByteCharacterKeepsItsLastByte) {
  test::TestFolder temp{"platform"};
  std::string root = ProgramPath(temp.path().string()) + "\\" + kSo;
  ASSERT_TRUE(CreateFolder(root));
  for (const std::string& given : {root, root + "\\"}) {
    FolderTree tree;
    ASSERT_TRUE(tree.Open(given)) << given;
    EXPECT_EQ(tree.root(), root);
    EXPECT_EQ(tree.PathOf("a.txt"), root + "\\a.txt");
  }
}

}  // namespace
}  // namespace tovik::platform

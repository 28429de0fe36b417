#include "platform/folder_tree.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/platform/win32/win32_test_util.h"

namespace tovik::platform {
namespace {

using test::Exists;
using test::ReadBytes;
using test::TestFolder;

const std::string kSo = "\x83\x5C";   // "ソ"
const std::string kHyo = "\x95\x5C";  // "表"

TEST(FolderTreeWin32Test, WalksShiftJisNamesAndMovesHeldFolders) {
  TestFolder temp{"platform"};
  FolderTree tree;
  ASSERT_TRUE(tree.Open(temp.Program() + "\\"));
  ASSERT_TRUE(tree.MakeFolder(kSo));
  ASSERT_TRUE(tree.MakeFolder(kSo + "\\" + kHyo));
  File file;
  ASSERT_TRUE(tree.CreateNewFile(kSo + "\\" + kHyo + "\\" + kSo, file));
  file.Write("x", 1);
  file.StartFlush();
  file.Close();
  EXPECT_FALSE(tree.CreateNewFile(kSo + "\\" + kHyo + "\\" + kSo, file));
  EXPECT_EQ(ReadBytes(test::NativeOf(temp.Program() + "\\" + kSo + "\\" + kHyo + "\\" + kSo)), "x");
  FolderTree::Kind kind;
  ASSERT_TRUE(tree.Look(kSo + "\\" + kHyo, &kind));
  EXPECT_EQ(kind, FolderTree::Kind::Folder);
  ASSERT_TRUE(tree.Look(kSo + "/" + kHyo + "/" + kSo, &kind));  // both separators
  EXPECT_EQ(kind, FolderTree::Kind::File);
  ASSERT_TRUE(tree.Look(kHyo, &kind));
  EXPECT_EQ(kind, FolderTree::Kind::Missing);

  // The folders on the way to the last name are held open; renaming or
  // removing one of them lets them go first.
  ASSERT_TRUE(tree.Rename(kSo + "\\" + kHyo, kSo + "\\moved", false));
  ASSERT_TRUE(tree.Rename(kSo, "top", false));
  EXPECT_TRUE(Exists(temp.Program() + "\\top\\moved\\" + kSo));
  ASSERT_TRUE(tree.RemoveFile("top\\moved\\" + kSo));
  ASSERT_TRUE(tree.RemoveFolder("top\\moved"));
  ASSERT_TRUE(tree.RemoveFolder("top"));
  EXPECT_TRUE(tree.MakeDurable());
  EXPECT_EQ(tree.PathOf("a"), temp.Program() + "\\a");
}

TEST(FolderTreeWin32Test, NamesThatWindowsReadsAsSomethingElseAreRefused) {
  TestFolder temp{"platform"};
  FolderTree tree;
  ASSERT_TRUE(tree.Open(temp.Program()));
  for (const char* name : {"..\\x", "a\\..\\..\\x", "a:stream", "C:\\x", "CON", "nul.txt", "com1",
                           "x.", "x ", "a\\. .\\b", "wild*", "q?"}) {
    File file;
    EXPECT_FALSE(tree.CreateNewFile(name, file)) << name;
    EXPECT_FALSE(tree.MakeFolder(name)) << name;
  }
  FolderTree::Kind kind;
  EXPECT_FALSE(tree.Look("a\\b", &kind));  // no folder a
  EXPECT_EQ(tree.problem(), FileProblem::NotFound);
}

// A link where a folder of the walk must be stops it, as does one at the
// name itself for a new file; a junction's target is never written.
TEST(FolderTreeWin32Test, LinkInTheWayStopsTheWalk) {
  TestFolder temp{"platform"};
  TestFolder outside{"platform", "outside"};
  const std::string link = temp.Program() + "\\gadget";
  if (!CreateSymbolicLinkA(link.c_str(), outside.Program().c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */)) {
    GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
  }
  // Wine 8 makes the link but does not show it as a reparse point.
  DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "the system does not show its links as reparse points";
  }
  FolderTree tree;
  ASSERT_TRUE(tree.Open(temp.Program()));
  FolderTree::Kind kind;
  ASSERT_TRUE(tree.Look("gadget", &kind));
  EXPECT_EQ(kind, FolderTree::Kind::Link);
  File file;
  EXPECT_FALSE(tree.CreateNewFile("gadget\\x.txt", file));
  EXPECT_EQ(tree.problem(), FileProblem::LinkInTheWay);
  EXPECT_FALSE(tree.MakeFolder("gadget\\sub"));
  EXPECT_FALSE(tree.CreateNewFile("gadget", file));
  EXPECT_FALSE(Exists(outside.Program() + "\\x.txt"));
  EXPECT_FALSE(Exists(outside.Program() + "\\sub"));
  ASSERT_TRUE(tree.RemoveFile("gadget"));  // the link goes, its target stays
  EXPECT_TRUE(Exists(outside.Program()));
}

}  // namespace
}  // namespace tovik::platform

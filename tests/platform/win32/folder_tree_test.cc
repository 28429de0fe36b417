#include "platform/folder_tree.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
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

// A file with the read-only attribute could be renamed but not removed, so
// the backup it became, and the journal naming it, stayed for good; and its
// replacement lost the attribute. Neither removal nor a rename over a file
// is stopped by it now, one that fails keeps it, and a new file taking the
// old one's place gets the user's attributes of the old one.
TEST(FolderTreeWin32Test, AReadOnlyFileIsRemovedAndReplacedAndPassesOnItsAttributes) {
  TestFolder temp{"platform"};
  const std::string root = temp.Program();
  auto attributes = [&](const std::string& name) {
    return GetFileAttributesA((root + "\\" + name).c_str());
  };
  constexpr DWORD kUser = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  ASSERT_TRUE(test::WriteBytes(test::NativeOf(root + "\\old"), "old"));
  ASSERT_TRUE(SetFileAttributesA((root + "\\old").c_str(), kUser));
  FolderTree tree;
  ASSERT_TRUE(tree.Open(root));

  File file;
  ASSERT_TRUE(tree.CreateNewFile("new", file));
  file.Write("new", 3);
  ASSERT_TRUE(tree.GiveAttributesOf("old", file));
  file.Close();
  EXPECT_EQ(attributes("new") & kUser, kUser);
  // The extraction's steps: the old file to its backup, the new one in its
  // place, and back again as an undoing does.
  ASSERT_TRUE(tree.Rename("old", "backup", false));
  ASSERT_TRUE(tree.Rename("new", "old", false));
  EXPECT_EQ(attributes("old") & kUser, kUser);
  ASSERT_TRUE(tree.Rename("backup", "old", true));
  EXPECT_EQ(ReadBytes(test::NativeOf(root + "\\old")), "old");
  EXPECT_EQ(attributes("old") & kUser, kUser);

  // Held open by another program, the file stays, read-only, and the cause
  // is its use.
  HANDLE held = CreateFileW(test::NativeOf(root + "\\old").wstring().c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(tree.RemoveFile("old"));
  EXPECT_EQ(tree.problem(), FileProblem::InUse);
  CloseHandle(held);
  EXPECT_EQ(attributes("old") & kUser, kUser);
  ASSERT_TRUE(tree.RemoveFile("old"));
  EXPECT_FALSE(Exists(root + "\\old"));

  // The path calls do the same.
  ASSERT_TRUE(test::WriteBytes(test::NativeOf(root + "\\a"), "a"));
  ASSERT_TRUE(test::WriteBytes(test::NativeOf(root + "\\b"), "b"));
  ASSERT_TRUE(SetFileAttributesA((root + "\\b").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(RenameFile(root + "\\a", root + "\\b"));
  EXPECT_EQ(ReadBytes(test::NativeOf(root + "\\b")), "a");
  ASSERT_TRUE(SetFileAttributesA((root + "\\b").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(RemoveFile(root + "\\b"));
  EXPECT_FALSE(Exists(root + "\\b"));
}

// Files whose flush waits for MakeDurable are held open meanwhile; each way
// of taking one away still works before MakeDurable: a removed file must not
// keep its name and its folder, nor stop a replacement or a folder's move.
TEST(FolderTreeWin32Test, FilesWaitingForTheirFlushCanBeRemovedReplacedAndMoved) {
  TestFolder temp{"platform"};
  FolderTree tree;
  ASSERT_TRUE(tree.Open(temp.Program()));
  auto write = [&](const std::string& name, const char* data) {
    File file;
    ASSERT_TRUE(tree.CreateNewFile(name, file)) << name;
    file.Write(data, std::strlen(data));
    file.StartFlush();
    file.Close();
  };
  ASSERT_TRUE(tree.MakeFolder("a"));
  write("a\\gone", "1");
  write("a\\old", "2");
  write("a\\new", "3");
  ASSERT_TRUE(tree.RemoveFile("a\\gone"));
  write("a\\new2", "4");
  ASSERT_TRUE(tree.Rename("a\\new2", "a\\old", true));
  ASSERT_TRUE(tree.MakeFolder("b"));
  write("b\\f", "5");
  ASSERT_TRUE(tree.Rename("b", "c", false));
  write("c\\g", "6");
  ASSERT_TRUE(tree.RemoveFile("c\\f"));
  ASSERT_TRUE(tree.RemoveFile("c\\g"));
  ASSERT_TRUE(tree.RemoveFolder("c"));
  EXPECT_TRUE(tree.MakeDurable());
  EXPECT_FALSE(Exists(temp.Program() + "\\a\\gone"));
  EXPECT_EQ(ReadBytes(test::NativeOf(temp.Program() + "\\a\\old")), "4");
  EXPECT_EQ(ReadBytes(test::NativeOf(temp.Program() + "\\a\\new")), "3");
  // The held files are let go of: the folder goes as soon as it is empty.
  ASSERT_TRUE(tree.RemoveFile("a\\old"));
  ASSERT_TRUE(tree.RemoveFile("a\\new"));
  EXPECT_TRUE(tree.RemoveFolder("a"));
}

// A file held open for its flush kept its name after another program's
// removal until the handle closed; a failed extraction never got to
// MakeDurable, so its file could not be removed while the process lived.
TEST(FolderTreeWin32Test, AWaitingFileIsLetGoOfWithItsTree) {
  TestFolder temp{"platform"};
  {
    FolderTree tree;
    ASSERT_TRUE(tree.Open(temp.Program()));
    File file;
    ASSERT_TRUE(tree.CreateNewFile("left", file));
    file.Write("x", 1);
    file.StartFlush();
    file.Close();
  }
  std::wstring path = test::NativeOf(temp.Program() + "\\left").wstring();
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tovik::platform

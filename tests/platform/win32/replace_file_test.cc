#include "platform/replace_file.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/file.h"
#include "platform/folder_tree.h"
#include "tests/platform/win32/win32_test_util.h"
#include "tests/support/failing_disk.h"

namespace tovik::platform {
namespace {

using test::Exists;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// The list lives in a folder named "ソ表", whose bytes end in 0x5C twice.
class ReplaceFileWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Code that took each 0x5C byte for a separator would split this name inside its characters.
    folder_ = temp_.Program() + "\\\x83\x5C\x95\x5C";
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    list_ = folder_ + "\\engadget.xml";
    ASSERT_TRUE(WriteBytes(test::NativeOf(list_), "old"));
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    EXPECT_TRUE(ListFolder(folder_, &names));
    return names;
  }

  TestFolder temp_{"platform"};
  std::string folder_;
  std::string list_;
};

TEST_F(ReplaceFileWin32Test, ReplacesAndLeavesNothingBeside) {
  ASSERT_TRUE(ReplaceFileContents(list_, "new contents"));
  EXPECT_EQ(ReadBytes(test::NativeOf(list_)), "new contents");
  EXPECT_EQ(Names(), std::vector<std::string>{"engadget.xml"});
  // No file has this name yet, so here the replacement has to create it.
  const std::string fresh = folder_ + "\\fresh.xml";
  ASSERT_TRUE(ReplaceFileContents(fresh, "first"));
  EXPECT_EQ(ReadBytes(test::NativeOf(fresh)), "first");
}

TEST_F(ReplaceFileWin32Test, EachFailingStepKeepsTheOldList) {
  // Begin, the write, and Commit, each failing in turn.
  for (int n = 1; n <= 3; ++n) {
    test::FailingDisk disk(n);
    // Starts as Other, so the IoError expected below can only come from the failing step.
    FileProblem problem = FileProblem::Other;
    bool ok = false;
    {
      // The inner block destroys the replacement before the folder is listed, so the checks see
      // what is left after its destructor.
      FileReplacement replacement(list_);
      ok = disk.BeginReplacement(replacement);
      try {
        // The write gives no result to test; its failure arrives as a FileError, which skips the
        // commit.
        if (ok) disk.Write(replacement.file(), "new", 3);
        ok = ok && disk.CommitReplacement(replacement);
        problem = replacement.problem();
      } catch (const FileError& error) {
        ok = false;
        problem = error.problem();
      }
    }
    EXPECT_FALSE(ok) << disk.Describe(n);
    EXPECT_EQ(problem, FileProblem::IoError) << disk.Describe(n);
    EXPECT_EQ(ReadBytes(test::NativeOf(list_)), "old") << disk.Describe(n);
    EXPECT_EQ(Names(), std::vector<std::string>{"engadget.xml"}) << disk.Describe(n);
  }
}

TEST_F(ReplaceFileWin32Test, ReadOnlyListIsNotRewritten) {
  ASSERT_TRUE(SetFileAttributesA(list_.c_str(), FILE_ATTRIBUTE_READONLY));
  FileReplacement replacement(list_);
  EXPECT_FALSE(replacement.Begin());
  EXPECT_EQ(replacement.problem(), FileProblem::ReadOnly);
  EXPECT_FALSE(ReplaceFileContents(list_, "new"));
  EXPECT_EQ(ReadBytes(test::NativeOf(list_)), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"engadget.xml"});
  // Windows refuses to delete a read-only file, so the attribute is cleared before the folder is
  // cleaned up.
  SetFileAttributesA(list_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A read-only list, or one that another program holds (open without the
// sharing that its replacement needs, or with a locked range), is told with
// its cause before anything is written, and stays as it was. Handles of this
// process stand for the other program's: sharing and locks are per handle.
TEST_F(ReplaceFileWin32Test, AListThatCannotBeReplacedIsToldBeforeAnythingIsWritten) {
  const std::wstring native = test::NativeOf(list_).wstring();
  auto open = [&](DWORD share) {
    return CreateFileW(native.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  struct Case {
    const char* what;
    FileProblem problem;
    DWORD share;  // of the other program's handle; none for the read-only file
    bool lock;
  } cases[] = {
      {"read-only", FileProblem::ReadOnly, 0xFFFFFFFF, false},
      {"open without sharing", FileProblem::InUse, 0, false},
      {"open sharing reads and writes", FileProblem::InUse, FILE_SHARE_READ | FILE_SHARE_WRITE,
       false},
      {"a locked range", FileProblem::InUse, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
       true},
  };
  EXPECT_TRUE(CheckReplaceable(list_));
  EXPECT_TRUE(CheckReplaceable(folder_ + "\\missing.xml"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE held = INVALID_HANDLE_VALUE;
    OVERLAPPED range{};
    if (c.share == 0xFFFFFFFF) {
      ASSERT_TRUE(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
      held = open(c.share);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      if (c.lock) {
        ASSERT_TRUE(LockFileEx(held, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range));
      }
    }
    EXPECT_FALSE(CheckReplaceable(list_));
    EXPECT_EQ(LastFileProblem(), c.problem);
    {
      FileReplacement replacement(list_);
      EXPECT_FALSE(replacement.Begin());
      EXPECT_EQ(replacement.problem(), c.problem);
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(test::NativeOf(list_)), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"engadget.xml"});
  }
  EXPECT_TRUE(CheckReplaceable(list_));
}

// In a folder whose inherited access list lets everyone write, a new file
// written with a mode that lets no one else write gets the user's own list,
// so that a reader that refuses a file others may change takes it; without
// a mode it keeps the folder's.
TEST_F(ReplaceFileWin32Test, AModeThatLetsNoOneElseWriteGivesTheUsersOwnAccessList) {
  PSID everyone = nullptr;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = GENERIC_ALL;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &grant, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
  std::wstring folder = test::NativeOf(folder_).wstring();
  DWORD set = SetNamedSecurityInfoW(folder.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  FreeSid(everyone);
  if (set != ERROR_SUCCESS) GTEST_SKIP() << "access lists cannot be set here: " << set;

  RealDisk disk;
  auto othersMayWrite = [&](const char* name, std::optional<unsigned> mode) {
    EXPECT_TRUE(ReplaceFileContents(disk, folder_ + "\\" + name, "bytes", nullptr, mode));
    FolderTree tree;
    File file;
    FolderTree::Standing standing;
    EXPECT_TRUE(disk.OpenTree(tree, folder_));
    EXPECT_TRUE(disk.OpenAsIs(tree, name, file, &standing));
    disk.Close(file);
    return standing.othersMayWrite;
  };
  EXPECT_FALSE(othersMayWrite("alone.xml", 0644));
  // Where new files inherit nothing (Wine), the above shows nothing.
  if (!othersMayWrite("inherited.xml", std::nullopt)) {
    GTEST_SKIP() << "a new file does not inherit the folder's access list here";
  }
}

TEST_F(ReplaceFileWin32Test, TemporaryListsOfDeadWritersAreRemoved) {
  // A process that has ended, kept known by its handle so its id is not reused.
  HANDLE ended = test::Start("C:\\windows\\system32\\cmd.exe", "cmd /c exit");
  ASSERT_NE(ended, nullptr);
  ASSERT_EQ(WaitForSingleObject(ended, 30000), WAIT_OBJECT_0);
  const std::string dead = std::to_string(GetProcessId(ended));
  const std::string own = std::to_string(GetCurrentProcessId());
  const std::string prefix = folder_ + "\\.engadget.xml.~";
  ASSERT_TRUE(WriteBytes(test::NativeOf(prefix + dead + "-1"), "stale"));
  ASSERT_TRUE(WriteBytes(test::NativeOf(prefix + own + "-1"), "ours, still writing"));
  ASSERT_TRUE(WriteBytes(test::NativeOf(prefix + "x-1"), "not a writer's name"));
  // Only the first of the three goes: the second carries the id of this running process, and "x"
  // is no process id.
  EXPECT_EQ(RemoveStaleReplaceTemps(list_), 1);
  CloseHandle(ended);
  EXPECT_FALSE(Exists(prefix + dead + "-1"));
  EXPECT_TRUE(Exists(prefix + own + "-1"));
  EXPECT_TRUE(Exists(prefix + "x-1"));
}

}  // namespace
}  // namespace tovik::platform

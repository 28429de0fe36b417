#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/platform/win32/win32_test_util.h"

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = ".lock-file";

// A second process for the tests: this program started again with
// TOVIK_FOLDER_LOCK_CHILD=<folder> takes the lock of that folder, creates
// the file "<folder>held" when it has it, and waits to be ended. It runs
// before main, so that no test of the copy runs.
int RunAsChildIfAsked() {
  char folder[MAX_PATH] = {};
  if (GetEnvironmentVariableA("TOVIK_FOLDER_LOCK_CHILD", folder, sizeof folder) == 0) return 0;
  FolderLockResult result = FolderLockResult::Unavailable;
  auto lock = LockFolder(folder, kName, &result);
  if (result == FolderLockResult::Taken) test::WriteBytes(std::string(folder) + "held", "");
  Sleep(60000);
  ExitProcess(0);
}
const int childMode = RunAsChildIfAsked();

class FolderLockWin32Test : public ::testing::Test {
 protected:
  std::string Folder() const { return folder_.path().string() + "\\"; }
  std::string File() const { return Folder() + kName; }
  FolderLockResult Try() {
    FolderLockResult result = FolderLockResult::Taken;
    auto lock = LockFolder(Folder(), kName, &result);
    EXPECT_EQ(lock != nullptr, result == FolderLockResult::Taken);
    return result;
  }

  test::TestFolder folder_{"platform"};
};

// Two handles exclude each other as two processes do; while the lock is
// held its file cannot be removed, and once let go the lock is free again.
TEST_F(FolderLockWin32Test, HeldUntilItsHolderLetsGoAndKeptWhileHeld) {
  FolderLockResult result = FolderLockResult::Unavailable;
  auto mine = LockFolder(Folder(), kName, &result);
  ASSERT_EQ(result, FolderLockResult::Taken);
  EXPECT_EQ(Try(), FolderLockResult::Held);
  EXPECT_FALSE(DeleteFileA(File().c_str()));
  mine.reset();
  EXPECT_EQ(Try(), FolderLockResult::Taken);
  DWORD attributes = GetFileAttributesA(File().c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "hidden, as the backups are";
}

// The system frees the lock of a holder that is ended by force.
TEST_F(FolderLockWin32Test, KilledHolderLeavesItFree) {
  SetEnvironmentVariableA("TOVIK_FOLDER_LOCK_CHILD", Folder().c_str());
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  HANDLE child = test::Start(self);
  SetEnvironmentVariableA("TOVIK_FOLDER_LOCK_CHILD", nullptr);
  ASSERT_NE(child, nullptr);
  const std::string held = Folder() + "held";
  EXPECT_TRUE(test::WaitFor([&] { return test::Exists(held); }));
  EXPECT_EQ(Try(), FolderLockResult::Held);
  TerminateProcess(child, 1);
  WaitForSingleObject(child, 30000);
  CloseHandle(child);
  EXPECT_TRUE(test::WaitFor([&] { return Try() == FolderLockResult::Taken; }));
}

// A lock file that is there is never written; a folder at its name is no lock.
TEST_F(FolderLockWin32Test, FileIsNeverWrittenAndAFolderIsNoLock) {
  test::WriteBytes(File(), "not ours");
  EXPECT_EQ(Try(), FolderLockResult::Taken);
  EXPECT_EQ(test::ReadBytes(File()), "not ours");

  ASSERT_TRUE(DeleteFileA(File().c_str()));
  ASSERT_TRUE(CreateDirectoryA(File().c_str(), nullptr));
  EXPECT_EQ(Try(), FolderLockResult::Unavailable);
}

// A second name of another file is no lock file (where the file system has
// hard links).
TEST_F(FolderLockWin32Test, SecondNameOfAFileIsNoLock) {
  const std::string target = Folder() + "target";
  test::WriteBytes(target, "victim");
  if (!CreateHardLinkA(File().c_str(), target.c_str(), nullptr)) {
    GTEST_SKIP() << "no hard links here";
  }
  EXPECT_EQ(Try(), FolderLockResult::Unavailable);
  EXPECT_EQ(test::ReadBytes(target), "victim");
}

TEST_F(FolderLockWin32Test, MissingFolderIsUnavailable) {
  FolderLockResult result = FolderLockResult::Taken;
  EXPECT_EQ(LockFolder(Folder() + "missing\\", kName, &result), nullptr);
  EXPECT_EQ(result, FolderLockResult::Unavailable);
  EXPECT_FALSE(test::Exists(Folder() + "missing"));
}

}  // namespace
}  // namespace tovik::platform

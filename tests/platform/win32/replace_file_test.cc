/*
 * Checks on a real folder that replacing a file's contents either happens whole or leaves the old
 * bytes, with no extra file beside it. The fixture writes a list holding "old" before each test,
 * and Names reads the folder back, so a leftover temporary shows as a second name. Replacement is
 * tried in one call, then step by step on a disk that fails on demand, and last come the
 * temporaries that other processes left.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/file.h"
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

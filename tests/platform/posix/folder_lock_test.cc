#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file.h"
#include "tests/platform/platform_test_util.h"
#include "tests/platform/posix/child_process.h"

extern char** environ;

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::TestFolder;

constexpr char kName[] = ".lock-file";

class FolderLockTest : public ::testing::Test {
 protected:
  std::unique_ptr<FolderLock> Lock(FolderLockResult* result) {
    return LockFolder(ProgramPath(folder.path().string()) + "\\", kName, result);
  }
  FolderLockResult Try() {
    FolderLockResult result = FolderLockResult::Taken;
    auto lock = Lock(&result);
    EXPECT_EQ(lock != nullptr, result == FolderLockResult::Taken);
    return result;
  }
  fs::path file() const { return folder.path() / kName; }

  TestFolder folder{"platform"};
};

// Two opens of the file exclude each other as two processes do, and the
// lock is free again once its holder lets it go.
TEST_F(FolderLockTest, HeldUntilItsHolderLetsGo) {
  FolderLockResult result = FolderLockResult::Unavailable;
  auto mine = Lock(&result);
  ASSERT_EQ(result, FolderLockResult::Taken);
  EXPECT_EQ(Try(), FolderLockResult::Held);
  mine.reset();
  EXPECT_EQ(Try(), FolderLockResult::Taken);
}

// The kernel frees the lock of a holder that is killed.
TEST_F(FolderLockTest, KilledHolderLeavesItFree) {
  {
    Child child([&](Child& self) -> int {
      FolderLockResult result = FolderLockResult::Unavailable;
      auto theirs = Lock(&result);
      self.Tell(result == FolderLockResult::Taken ? 'h' : 'x');
      self.Hear();
      return 0;
    });
    ASSERT_EQ(child.Listen(), 'h');
    EXPECT_EQ(Try(), FolderLockResult::Held);
  }  // killed here, holding the lock
  EXPECT_EQ(Try(), FolderLockResult::Taken);
}

// The host that the installer starts again must not keep the lock alive.
TEST_F(FolderLockTest, StartedProgramsDoNotInheritIt) {
  FolderLockResult result = FolderLockResult::Unavailable;
  auto mine = Lock(&result);
  ASSERT_EQ(result, FolderLockResult::Taken);
  pid_t sleeper = 0;
  char sleep[] = "sleep", seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
  mine.reset();
  EXPECT_EQ(Try(), FolderLockResult::Taken);
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
}

// The file is made readable by every account whatever the umask, so that an
// installer of another account can lock it; one that is there is never
// written, whoever made it.
TEST_F(FolderLockTest, MadeForEveryAccountAndNeverWritten) {
  mode_t old = umask(077);
  EXPECT_EQ(Try(), FolderLockResult::Taken);
  umask(old);
  struct stat status;
  ASSERT_EQ(lstat(file().c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(status.st_size, 0);

  fs::remove(file());
  test::WriteBytes(file(), "not ours");
  fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(file().c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(Try(), FolderLockResult::Taken) << "read access is enough";
  EXPECT_EQ(test::ReadBytes(file()), "not ours");
}

// Whatever else lies at the name is no lock, and is left as it is: nothing is
// made through a link, and a FIFO does not hold the open up.
TEST_F(FolderLockTest, AnythingButARegularFileOfOneNameIsNoLock) {
  TestFolder elsewhere{"platform", "elsewhere"};
  const fs::path target = elsewhere.path() / "target";
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"link to a file", [&] { fs::create_symlink(target, file()); }},
      {"dangling link",
       [&] {
         fs::remove(target);
         fs::create_symlink(target, file());
       }},
      {"folder", [&] { fs::create_directory(file()); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(file().c_str(), 0644), 0); }},
      {"second name of a file", [&] { fs::create_hard_link(target, file()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file());
    test::WriteBytes(target, "victim");
    c.make();
    const bool victim = fs::exists(target);
    EXPECT_EQ(Try(), FolderLockResult::Unavailable);
    EXPECT_EQ(fs::exists(target), victim);
    if (victim) {
      EXPECT_EQ(test::ReadBytes(target), "victim");
    }
  }
  fs::remove_all(file());
}

TEST_F(FolderLockTest, MissingFolderIsUnavailable) {
  FolderLockResult result = FolderLockResult::Taken;
  EXPECT_EQ(LockFolder(ProgramPath((folder.path() / "missing").string()) + "\\", kName, &result),
            nullptr);
  EXPECT_EQ(result, FolderLockResult::Unavailable);
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace tovik::platform

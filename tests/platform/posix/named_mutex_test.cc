/*
 * Checks that a named mutex excludes other processes and reports how its last holder let go, and
 * which folder its lock files may live in. The process tests fork a child that shares the mutex
 * name; single bytes over pipes fix the order of steps, and the child's exit code carries its
 * verdict. The folder test instead passes a runtime and a home folder of its own to
 * NamedMutexFolderFor, so it can spoil one step at a time without touching the user's real
 * folders.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/named_mutex_folder.h"
#include "tests/platform/platform_test_util.h"
#include "tests/platform/posix/child_process.h"

extern char** environ;

namespace tovik::platform {
namespace {

using test::Child;
using test::TestFolder;

// The mutexes live where those of every process of the user do, so each test
// gives them names of its own and removes their files afterwards.
class NamedMutexTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, when the test's own mutexes are already gone. Forked children
  // end in _exit and skip it, so they do not remove files the parent still uses.
  ~NamedMutexTest() override {
    for (const std::string& name : names_) {
      std::filesystem::remove(std::filesystem::path(NamedMutexFolder()) / (name + ".lock"));
    }
  }
  // A name that no other process uses.
  std::string Unique(const std::string& name) {
    // The process id keeps two test runs apart. Call this before forking, so that parent and child
    // share one name.
    names_.push_back("tovik-test-" + name + "-" + std::to_string(getpid()));
    return names_.back();
  }

  std::vector<std::string> names_;
};

TEST_F(NamedMutexTest, SecondProcessSeesItHeldAndGetsItOnRelease) {
  const std::string name = Unique("Second");
  // Preset to the opposite of the expected answer, so a call that leaves it unset fails the check.
  bool existed = true;
  auto mine = CreateNamedMutex(name, &existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(mine->Wait(0), WaitResult::Signalled);  // the owner's own wait

  // The exit code tells which step failed: 1 not seen as held, 2 no timeout while held, 3 not
  // obtained after the release.
  Child child([&](Child& self) {
    bool existed = false;
    auto theirs = CreateNamedMutex(name, &existed);
    if (theirs == nullptr || !existed) return 1;
    if (theirs->Wait(50) != WaitResult::TimedOut) return 2;
    // Sent only after the timed wait has run out, so the parent cannot release too early and spoil
    // that check.
    self.Tell('w');
    self.Hear();
    return theirs->Wait(5000) == WaitResult::Signalled ? 0 : 3;
  });
  ASSERT_EQ(child.Listen(), 'w');
  mine->Release();
  child.Say('r');
  EXPECT_EQ(child.Join(), 0);

  // Given up by the child's end in order, it is free again.
  existed = true;
  // The first object is still alive but released, and the child's was destroyed when its body
  // returned, so "existed" reports a holder and not merely an open object.
  auto again = CreateNamedMutex(name, &existed);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, HolderThatDiesLeavesItAbandoned) {
  const std::string name = Unique("Abandoned");
  // The return type is spelled out because the body has no return statement and would otherwise
  // deduce void, which does not fit a function returning int.
  Child child([&](Child& self) -> int {
    bool existed = false;
    auto theirs = CreateNamedMutex(name, &existed);
    self.Tell(theirs != nullptr && !existed ? 'h' : 'x');
    self.Hear();
    _exit(0);  // without giving the mutex up
  });
  ASSERT_EQ(child.Listen(), 'h');
  bool existed = false;
  // Opened while the child still holds the mutex; only then is the child told to die, so the wait
  // below meets a holder that vanished.
  auto mine = CreateNamedMutex(name, &existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(existed);
  child.Say('q');
  EXPECT_EQ(mine->Wait(5000), WaitResult::Abandoned);
  // Abandonment is reported once, to the waiter that takes over.
  EXPECT_EQ(mine->Wait(0), WaitResult::Signalled);  // owned now
}

TEST_F(NamedMutexTest, StartedProgramsDoNotInheritIt) {
  const std::string name = Unique("Inherited");
  auto mine = CreateNamedMutex(name, nullptr);
  ASSERT_NE(mine, nullptr);
  pid_t sleeper = 0;
  char sleep[] = "sleep", seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
  mine.reset();
  bool existed = true;
  auto again = CreateNamedMutex(name, &existed);
  // The sleeper is still running when the mutex is created again, so an inherited lock would show
  // as held. It is killed before the checks, so a failing one leaves no process behind.
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, HolderIsSeenWhateverTheEnvironmentOfEither) {
  const std::string name = Unique("Environment");
  auto mine = CreateNamedMutex(name, nullptr);
  ASSERT_NE(mine, nullptr);
  TestFolder other{"platform"};
  Child child([&](Child&) {
    // Another runtime, temporary and home folder, as su, sudo -u or cron give.
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "HOME", "XDG_CACHE_HOME"}) {
      // Set after the fork, so the parent's environment stays as it was.
      setenv(variable, other.path().c_str(), 1);
    }
    bool existed = false;
    auto theirs = CreateNamedMutex(name, &existed);
    return theirs != nullptr && existed ? 0 : 1;
  });
  EXPECT_EQ(child.Join(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(other.path()));
}

TEST_F(NamedMutexTest, LockFileThatIsALinkIsNoLock) {
  const std::string name = Unique("Linked");
  const std::filesystem::path folder = NamedMutexFolder();
  ASSERT_FALSE(folder.empty());
  TestFolder elsewhere{"platform"};
  // The target does not exist, so an open that followed the link would create it, which the last
  // check would notice.
  std::filesystem::create_symlink(elsewhere.path() / "target", folder / (name + ".lock"));
  EXPECT_EQ(CreateNamedMutex(name, nullptr), nullptr);
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "target"));
}

TEST(NamedMutexFolder, IsTheUsersOwnAndNeverALinkOrAnotherUsers) {
  namespace fs = std::filesystem;
  const uid_t uid = geteuid();
  const bool root = uid == 0;
  TestFolder temp{"platform"};
  const fs::path runtime = temp.path() / "run";
  const fs::path home = temp.path() / "home";
  const fs::path own = runtime / std::to_string(uid);
  const fs::path cache = home / ".cache";
  const fs::path fallback = cache / "TOVIK";
  auto reset = [&] {
    fs::remove_all(runtime);
    fs::remove_all(home);
    fs::create_directories(runtime);
    fs::create_directories(home);
  };
  // Looks at the item itself, not through a link. A failed lookup gives 07777, which cannot pass
  // for 0700.
  auto mode = [](const fs::path& p) {
    struct stat status;
    return lstat(p.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777u;
  };
  auto folderFor = [&] { return NamedMutexFolderFor(uid, runtime.string(), home.string()); };

  // The runtime folder when it is the user's own.
  reset();
  fs::create_directory(own);
  // Set explicitly, since the mode of a new folder depends on the umask.
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(folderFor(), own.string());
  EXPECT_FALSE(fs::exists(cache));

  // Else a folder made private below the home folder.
  // Cases that give a folder to another user need root to do so.
  struct Case {
    const char* label;
    std::function<void()> make;
    bool rootOnly = false;
  } unfit[] = {
      {"missing", [] {}},
      {"open to others", [&] { fs::create_directory(own), fs::permissions(own, fs::perms::all); }},
      {"a link to the user's own folder",
       [&] {
         fs::create_directory(temp.path() / "mine");
         fs::permissions(temp.path() / "mine", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(temp.path() / "mine", own);
       }},
      {"another user's",
       [&] {
         fs::create_directory(own);
         fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
         ASSERT_EQ(chown(own.c_str(), 4321, 4321), 0);
       },
       true}};
  for (const Case& c : unfit) {
    SCOPED_TRACE(c.label);
    if (c.rootOnly && !root) continue;
    reset();
    c.make();
    EXPECT_EQ(folderFor(), fallback.string());
    EXPECT_EQ(mode(cache), 0700u);
    EXPECT_EQ(mode(fallback), 0700u);
  }

  // Nothing at all when a step below the home folder is not the user's own.
  Case refused[] = {
      {"cache folder a link",
       [&] {
         fs::create_directory(temp.path() / "elsewhere");
         fs::permissions(temp.path() / "elsewhere", fs::perms::owner_all,
                         fs::perm_options::replace);
         fs::create_directory_symlink(temp.path() / "elsewhere", cache);
       }},
      {"cache folder open to others",
       [&] { fs::create_directory(cache), fs::permissions(cache, fs::perms::all); }},
      {"lock folder open to others",
       [&] {
         fs::create_directories(fallback);
         // The cache folder is made private first, so only the lock folder can be the reason for
         // refusal.
         fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace);
         fs::permissions(fallback, fs::perms::owner_all | fs::perms::group_write);
       }},
      {"lock folder a file", [&] { fs::create_directory(cache), test::WriteBytes(fallback, ""); }},
      {"lock folder another user's",
       [&] {
         fs::create_directories(fallback);
         fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace);
         fs::permissions(fallback, fs::perms::owner_all, fs::perm_options::replace);
         ASSERT_EQ(chown(fallback.c_str(), 4321, 4321), 0);
       },
       true},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.label);
    if (c.rootOnly && !root) continue;
    reset();
    c.make();
    // After the reset the runtime folder has no entry for the user, so the home folder is the only
    // candidate left.
    EXPECT_EQ(folderFor(), "");
  }
  // With no home folder either, the answer is empty, not a path relative to the working directory.
  EXPECT_EQ(NamedMutexFolderFor(uid, runtime.string(), ""), "");
}

}  // namespace
}  // namespace tovik::platform

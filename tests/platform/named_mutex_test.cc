/*
 * Checks who owns a named mutex when two processes share it, when its holder releases it or dies,
 * and when the holder starts another program. Child forks the second process, and single bytes
 * over its pipes put the steps of both sides in a fixed order without sleeping. The fixture points
 * the runtime folder at one of the test's own before any fork, so parent and child inherit the
 * same setting and meet on the same names.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/platform/platform_test_util.h"

// POSIX leaves this declaration to the program; posix_spawnp below needs it to pass the
// environment on.
extern char** environ;

namespace tovik::platform {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// A second process for the tests: runs body in a forked child, which talks to
// the test through two pipes, one byte at a time.
class Child {
 public:
  explicit Child(const std::function<int(Child&)>& body) {
    if (pipe(toChild_) != 0 || pipe(toParent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Each side closes the ends it does not use. Otherwise the parent would itself hold the
      // writing end of toParent_, and Listen would block forever after the child's death instead
      // of seeing the end of the pipe.
      close(toChild_[1]);
      close(toParent_[0]);
      // The body has returned, so its locals are destroyed, but _exit keeps the child from running
      // the test program's exit handlers or flushing its copied output buffers.
      _exit(body(*this));
    }
    close(toChild_[0]);
    close(toParent_[1]);
  }
  ~Child() {
    // Join sets pid_ to -1, so this handles only a child not yet waited for, as when an assertion
    // ends the test early. Killing it first keeps waitpid from hanging.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // From the child: tell the parent, or wait for it.
  void Tell(char c) { (void)!write(toParent_[1], &c, 1); }
  // Returns 0 when the other side is gone, so a real message must be a nonzero byte.
  char Hear() {
    char c = 0;
    return read(toChild_[0], &c, 1) == 1 ? c : 0;
  }
  // From the parent.
  void Say(char c) { (void)!write(toChild_[1], &c, 1); }
  char Listen() {
    char c = 0;
    return read(toParent_[0], &c, 1) == 1 ? c : 0;
  }
  int Join() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // The body's return value arrives as the exit status; a child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
};

class NamedMutexTest : public ::testing::Test {
 protected:
  NamedMutexTest() : runtime_("XDG_RUNTIME_DIR", folder_.path().string()) {}
  // Must stay declared before runtime_, whose initializer uses its path; destruction in reverse
  // order also restores the variable before the folder object goes.
  TempFolder folder_;
  ScopedEnv runtime_;
};

TEST_F(NamedMutexTest, SecondProcessSeesItHeldAndGetsItOnRelease) {
  // Starts as the opposite of the expected answer, so the check also proves that the call wrote
  // it.
  bool existed = true;
  auto mine = CreateNamedMutex("TestMutex", &existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(mine->Wait(0), WaitResult::Signalled);  // the owner's own wait

  Child child([](Child& self) {
    bool existed = false;
    auto theirs = CreateNamedMutex("TestMutex", &existed);
    // The return values 1 to 3 reach Join as exit codes and tell which step failed.
    if (theirs == nullptr || !existed) return 1;
    if (theirs->Wait(50) != WaitResult::TimedOut) return 2;
    self.Tell('w');
    self.Hear();
    return theirs->Wait(5000) == WaitResult::Signalled ? 0 : 3;
  });
  ASSERT_EQ(child.Listen(), 'w');
  // Released before the byte is sent, so the child's long wait begins with the mutex already free.
  mine->Release();
  child.Say('r');
  EXPECT_EQ(child.Join(), 0);

  // Given up by the child's end in order, it is free again.
  existed = true;
  auto again = CreateNamedMutex("TestMutex", &existed);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, HolderThatDiesLeavesItAbandoned) {
  Child child([](Child& self) -> int {
    bool existed = false;
    auto theirs = CreateNamedMutex("HostMutex", &existed);
    self.Tell(theirs != nullptr && !existed ? 'h' : 'x');
    self.Hear();
    // Ends the process without running the destructor of theirs, which is what makes the mutex
    // abandoned.
    _exit(0);  // without giving the mutex up
  });
  ASSERT_EQ(child.Listen(), 'h');
  bool existed = false;
  auto mine = CreateNamedMutex("HostMutex", &existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_TRUE(existed);
  child.Say('q');
  // Abandoned is reported once and still grants ownership, so the next wait is an ordinary one by
  // the owner.
  EXPECT_EQ(mine->Wait(5000), WaitResult::Abandoned);
  EXPECT_EQ(mine->Wait(0), WaitResult::Signalled);  // owned now
}

TEST_F(NamedMutexTest, StartedProgramsDoNotInheritIt) {
  auto mine = CreateNamedMutex("Inherited", nullptr);
  ASSERT_NE(mine, nullptr);
  pid_t sleeper = 0;
  char sleep[] = "sleep", seconds[] = "30";
  char* argv[] = {sleep, seconds, nullptr};
  ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
  // The sleeper is still running here and is killed only after the mutex has been created again; a
  // share in the lock passed on to it would make existed true.
  mine.reset();
  bool existed = true;
  auto again = CreateNamedMutex("Inherited", &existed);
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, WithoutRuntimeFolderUsesAPerUserFileAndFollowsNoLink) {
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv temp("TMPDIR", folder_.path().string());
  std::string lockFile = "tovik-" + std::to_string(getuid()) + "-Linked.lock";
  // The link's target does not exist, so an open that followed the link could create it; the
  // checks want a null result and no target.
  std::filesystem::create_symlink(folder_.path() / "target", folder_.path() / lockFile);
  EXPECT_EQ(CreateNamedMutex("Linked", nullptr), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "target"));

  auto plain = CreateNamedMutex("Plain", nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(
      folder_.path() / ("tovik-" + std::to_string(getuid()) + "-Plain.lock")));
}

}  // namespace
}  // namespace tovik::platform

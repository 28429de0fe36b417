// The stand-in host program of the tests, seen from the installer's side.
// gtest comes before Xlib, whose macros (None, Bool) would break its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/host_windows.h"
#include "platform/named_mutex.h"
#include "platform/posix/named_mutex_folder.h"
#include "tests/platform/platform_test_util.h"

extern char** environ;

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TestFolder;
using test::WriteBytes;

size_t CountLines(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t pos = 0; (pos = text.find(" " + word + "\n", pos)) != std::string::npos; ++pos) {
    ++count;
  }
  return count;
}

class TestHostTest : public ::testing::Test {
 protected:
  // The hosts started here hold a mutex of this run's own in place of the
  // user's real host mutex, so that a real installer or host of the user, or
  // another run of these tests, neither disturbs them nor is disturbed.
  TestHostTest() {
    host_ = folder_.path() / "TOVIK host";
    fs::create_directories(host_);
    fs::copy_file(fs::path(TOVIK_BINARY_DIR) / "tests" / "support" / "tovik", host_ / "tovik");
  }
  ~TestHostTest() override {
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove(fs::path(NamedMutexFolder()) / (mutexName_ + ".lock"));
  }

  pid_t Start() {
    std::string program = (host_ / "tovik").string();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    started_.push_back(pid);
    return pid;
  }

  // Waits until the log holds count lines with word.
  bool WaitForLines(const std::string& log, const std::string& word, size_t count) {
    for (int i = 0; i < 500; ++i) {
      if (CountLines(ReadBytes(host_ / log), word) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The exit status, or -1 when it has not ended within tries times 10 ms.
  int WaitForEnd(pid_t pid, int tries = 500) {
    for (int i = 0; i < tries; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(started_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  const std::string mutexName_ = "tovik-test-host-" + std::to_string(getpid());
  ScopedEnv hostMutex_{"TOVIK_TEST_HOST_MUTEX", mutexName_};
  TestFolder folder_{"platform"};
  fs::path host_;
  std::vector<pid_t> started_;
};

TEST_F(TestHostTest, WithoutDisplayHoldsTheMutexUntilToldToQuit) {
  ScopedEnv noDisplay("DISPLAY", std::nullopt);
  pid_t host = Start();
  ASSERT_TRUE(WaitForLines("starts.log", "started", 1));
  bool existed = false;
  auto mutex = CreateNamedMutex(mutexName_, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(existed);

  pid_t second = Start();  // a second host refuses to run beside the first
  EXPECT_EQ(WaitForEnd(second), 3);
  EXPECT_EQ(CountLines(ReadBytes(host_ / "starts.log"), "busy"), 1u);

  WriteBytes(host_ / "quit", "");
  EXPECT_EQ(WaitForEnd(host), 0);
  EXPECT_EQ(mutex->Wait(1000), WaitResult::Signalled);  // given up in order
  EXPECT_FALSE(fs::exists(host_ / "quit"));
}

TEST_F(TestHostTest, KilledHostLeavesItsMutexAbandoned) {
  ScopedEnv noDisplay("DISPLAY", std::nullopt);
  pid_t host = Start();
  ASSERT_TRUE(WaitForLines("starts.log", "started", 1));
  bool existed = false;
  auto mutex = CreateNamedMutex(mutexName_, &existed);
  ASSERT_TRUE(existed);
  kill(host, SIGKILL);
  EXPECT_EQ(mutex->Wait(5000), WaitResult::Abandoned);
}

TEST_F(TestHostTest, WindowEndsOnCloseUnlessToldToIgnoreIt) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) GTEST_SKIP() << "no display";
  XCloseDisplay(display);
  pid_t host = Start();
  ASSERT_TRUE(WaitForLines("starts.log", "started", 1));
  auto windows = OpenWindowSystem();
  WindowHandle found = 0;
  windows->EnumerateTopLevelWindows([&](WindowHandle w) {
    if (windows->GetProperty(w, "OstraDesktopSystem") != 1) return true;
    found = w;
    return false;
  });
  ASSERT_NE(found, 0u);

  WriteBytes(host_ / "ignore-close", "");
  windows->SendCloseMessage(found);
  ASSERT_TRUE(WaitForLines("closes.log", "ignored", 1));
  EXPECT_EQ(WaitForEnd(host, 30), -1);

  fs::remove(host_ / "ignore-close");
  windows->SendCloseMessage(found);
  EXPECT_EQ(WaitForEnd(host), 0);
  EXPECT_EQ(CountLines(ReadBytes(host_ / "closes.log"), "closed"), 1u);
}

}  // namespace
}  // namespace tovik::platform

// The host windows and the process start, with tovik.exe, the stand-in host.
#include "platform/host_windows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/named_mutex.h"
#include "platform/process.h"
#include "tests/platform/win32/win32_test_util.h"

namespace tovik::platform {
namespace {

using test::Exists;
using test::ReadBytes;
using test::TestFolder;
using test::WaitFor;

// The first top-level window that carries the host's property, or 0.
WindowHandle FindHostWindow(WindowSystem& windows) {
  WindowHandle found = 0;
  windows.EnumerateTopLevelWindows([&](WindowHandle window) {
    if (windows.GetProperty(window, "OstraDesktopSystem") != 1) return true;
    found = window;
    return false;
  });
  return found;
}

// A host folder whose path has blanks and a name with a 0x5C trailing byte,
// holding a copy of tovik.exe.
class HostWindowsWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.Program() + "\\Program Files\\TOVIK \x83\x5C";
    ASSERT_TRUE(CreateDirectoryA((temp_.Program() + "\\Program Files").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    program_ = folder_ + "\\" + HostProgramName();
    ASSERT_TRUE(CopyFileA(test::FromUnixPath(TOVIK_HOST_PROGRAM).c_str(), program_.c_str(), FALSE));
  }
  void TearDown() override {
    // A host that a failed test left running is told to quit.
    test::WriteBytes(test::NativeOf(folder_ + "\\quit"), "");
    WaitFor([&] { return !Exists(folder_ + "\\quit"); }, 5000);
  }

  TestFolder temp_{"platform"};
  std::string folder_;
  std::string program_;
};

TEST_F(HostWindowsWin32Test, StartsTheHostByItsWholePathAndClosesItsWindow) {
  EXPECT_STREQ(HostProgramName(), "tovik.exe");
  auto starter = MakeProcessStarter();
  ASSERT_TRUE(starter->StartProgram(program_));
  auto windows = OpenWindowSystem();
  WindowHandle host = 0;
  ASSERT_TRUE(WaitFor([&] { return (host = FindHostWindow(*windows)) != 0; }));
  // Started with no arguments, in the installer's own current folder.
  std::string log;
  EXPECT_TRUE(WaitFor([&] {
    return (log = ReadBytes(test::NativeOf(folder_ + "\\starts.log"))).find("\r\n") !=
           std::string::npos;
  }));
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  EXPECT_NE(log.find(" started\t"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("\t") + current + "\r\n"), std::string::npos) << log;

  // The host holds its mutex; a close request ends it and frees the mutex.
  bool existed = false;
  auto mutex = CreateNamedMutex("OstraDesktopSystem", &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(existed);
  windows->SendCloseMessage(host);
  EXPECT_EQ(ReadBytes(test::NativeOf(folder_ + "\\closes.log")).find(" closed"),
            ReadBytes(test::NativeOf(folder_ + "\\closes.log")).find(' '));
  EXPECT_EQ(mutex->Wait(30000), WaitResult::Signalled);
  EXPECT_TRUE(WaitFor([&] { return FindHostWindow(*windows) == 0; }));
}

TEST_F(HostWindowsWin32Test, HostToldToIgnoreTheCloseKeepsRunning) {
  ASSERT_TRUE(test::WriteBytes(test::NativeOf(folder_ + "\\ignore-close"), ""));
  ASSERT_TRUE(MakeProcessStarter()->StartProgram(program_));
  auto windows = OpenWindowSystem();
  WindowHandle host = 0;
  ASSERT_TRUE(WaitFor([&] { return (host = FindHostWindow(*windows)) != 0; }));
  bool existed = false;
  auto mutex = CreateNamedMutex("OstraDesktopSystem", &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(existed);
  windows->SendCloseMessage(host);  // delivered: it returns
  EXPECT_NE(ReadBytes(test::NativeOf(folder_ + "\\closes.log")).find(" ignored"),
            std::string::npos);
  EXPECT_EQ(mutex->Wait(100), WaitResult::TimedOut);
  // A second host is refused while the first runs.
  ASSERT_TRUE(MakeProcessStarter()->StartProgram(program_));
  EXPECT_TRUE(WaitFor([&] {
    return ReadBytes(test::NativeOf(folder_ + "\\starts.log")).find(" busy") != std::string::npos;
  }));
  DeleteFileA((folder_ + "\\ignore-close").c_str());
  windows->SendCloseMessage(host);
  EXPECT_EQ(mutex->Wait(30000), WaitResult::Signalled);
}

TEST(HostWindowsWin32, EnumerationStopsWhenTheVisitorSaysSo) {
  auto windows = OpenWindowSystem();
  int visited = 0;
  windows->EnumerateTopLevelWindows([&](WindowHandle) { return ++visited < 1; });
  EXPECT_LE(visited, 1);
  EXPECT_EQ(windows->GetProperty(0, "OstraDesktopSystem"), 0);
}

TEST(ProcessWin32Test, ReportsWhatCannotStartAndKnowsItsOwnPath) {
  auto starter = MakeProcessStarter();
  EXPECT_FALSE(starter->StartProgram("C:\\no such folder\\tovik.exe"));
  EXPECT_FALSE(starter->StartProgram(""));
  EXPECT_FALSE(starter->OpenAddress(""));
  std::string self = OwnExecutablePath();
  ASSERT_GT(self.size(), 18u);
  EXPECT_EQ(self.substr(self.size() - 18), "platform_tests.exe");
  IgnoreFileSizeLimitSignal();  // nothing to do, and harmless
}

}  // namespace
}  // namespace tovik::platform

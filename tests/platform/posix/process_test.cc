/*
 * Starts real programs and judges them by the files they leave. The test program is a shell script
 * that notes its arguments, standard output, session and descriptors beside itself, and moves
 * "started" into place last; so a test first waits for that file, after which the others are
 * complete. Calls of waitpid show whether the starter left a child behind.
 */
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/file.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedEnv;
using test::TestFolder;
using test::WriteBytes;

// A program that records, in files beside itself, how it was started.
// "session" says whether it leads a session of its own, "fds" whether it got
// the descriptor 37.
const char kRecorder[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "args=\"$#:$*\"\n"
    "out=$(readlink /proc/$$/fd/1)\n"
    "echo \"$out\" > \"$dir/stdout\"\n"
    "stat=$(cat /proc/$$/stat); set -- ${stat##*) }\n"
    "[ \"$4\" = \"$$\" ] && echo leader > \"$dir/session\"\n"
    "[ -e /proc/$$/fd/37 ] && echo 37 > \"$dir/fds\"\n"
    "echo \"$args\" > \"$dir/started.tmp\" && mv \"$dir/started.tmp\" \"$dir/started\"\n";

std::string WaitForFile(const fs::path& path) {
  for (int i = 0; i < 500 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadBytes(path);
}

void MakeProgram(const fs::path& path, const std::string& script) {
  WriteBytes(path, script);
  fs::permissions(path, fs::perms::owner_all);
}

TEST(ProcessTest, StartsThePathWholeDetachedAndLeavesNoChild) {
  TestFolder folder{"platform"};
  // "ソ" ends in the byte 0x5C in Shift_JIS, which must not become a separator.
  fs::path dir = folder.path() / "Program Files" / "TOVIK \xE3\x82\xBD";
  fs::create_directories(dir);
  MakeProgram(dir / "my host", kRecorder);

  auto starter = MakeProcessStarter();
  std::string program = ProgramPath((dir / "my host").string());
  // Without a 0x5C byte in the path the test would prove nothing about it.
  ASSERT_NE(program.find('\\'), std::string::npos);
  ASSERT_TRUE(starter->StartProgram(program));
  // The script writes the number of its arguments and then the arguments. A path split at its
  // spaces would not have found the program.
  EXPECT_EQ(WaitForFile(dir / "started"), "0:\n");  // no arguments
  EXPECT_EQ(ReadBytes(dir / "stdout"), "/dev/null\n");
  // The program was handed over at once: nothing is left to reap here.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  // A child still running would make waitpid give 0, so this rules out running children as well as
  // dead ones.
  EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessTest, StartedProgramLeadsItsOwnSessionAndGetsNoDescriptorOfOurs) {
  TestFolder folder{"platform"};
  MakeProgram(folder.path() / "host", kRecorder);
  // A descriptor that someone opened without close-on-exec.
  int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // dup2 does not copy the close-on-exec flag, so 37 would pass into the program unless the
  // starter prevents it.
  ASSERT_EQ(dup2(fd, 37), 37);
  close(fd);
  bool started = MakeProcessStarter()->StartProgram(ProgramPath((folder.path() / "host").string()));
  // Closed before the assertion, so a failure leaves it to no later test.
  close(37);
  ASSERT_TRUE(started);
  EXPECT_EQ(WaitForFile(folder.path() / "started"), "0:\n");
  EXPECT_EQ(ReadBytes(folder.path() / "session"), "leader\n");
  EXPECT_FALSE(fs::exists(folder.path() / "fds"));
}

TEST(ProcessTest, ReportsWhatCannotStart) {
  TestFolder folder{"platform"};
  WriteBytes(folder.path() / "not executable", "#!/bin/sh\n");
  auto starter = MakeProcessStarter();
  EXPECT_FALSE(starter->StartProgram(ProgramPath((folder.path() / "missing").string())));
  EXPECT_FALSE(starter->StartProgram(ProgramPath((folder.path() / "not executable").string())));
  EXPECT_FALSE(starter->StartProgram(ProgramPath(folder.path().string())));
  EXPECT_FALSE(starter->StartProgram(""));
  // A failed start must not leave a child to reap either.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(ProcessTest, OpensAddressesWithXdgOpen) {
  TestFolder folder{"platform"};
  MakeProgram(folder.path() / "xdg-open", kRecorder);
  const char* path = getenv("PATH");
  // Put in front, so the fake is found first, while the script still finds dirname, readlink and
  // the like behind it.
  ScopedEnv withFake("PATH", folder.path().string() + ":" + (path ? path : "/usr/bin:/bin"));
  auto starter = MakeProcessStarter();
  ASSERT_TRUE(starter->OpenAddress("https://tovik.example/download/?a=1&b=2 3"));
  EXPECT_EQ(WaitForFile(folder.path() / "started"),
            "1:https://tovik.example/download/?a=1&b=2 3\n");
  // xdg-open would take this for an option, not an address.
  EXPECT_FALSE(starter->OpenAddress("--help"));
  EXPECT_FALSE(starter->OpenAddress(""));

  // Nothing is made at this path, so no xdg-open can be found.
  ScopedEnv noOpener("PATH", (folder.path() / "empty").string());
  EXPECT_FALSE(starter->OpenAddress("https://tovik.example/"));
}

TEST(ProcessTest, HostProgramName) { EXPECT_STREQ(HostProgramName(), "tovik"); }

}  // namespace
}  // namespace tovik::platform

// Names that Linux reads otherwise than the program's paths: a backslash in
// the host's folder, links at the host's folder and at the record's file, and
// records that are no regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/install_log.h"
#include "tests/app/application_fixture.h"

namespace tovik {
namespace {

using test::Action;
namespace fs = std::filesystem;

class LinuxNamesTest : public test::StartupTest {
 protected:
  // Runs the installer with its record in memory; the host event's line
  // without the time.
  std::string RunAndTellTheHostLine() {
    std::vector<std::string> lines;
    JsonLinesLog log([&](const std::string& line) {
      lines.push_back(line);
      return true;
    });
    platform::RealDisk disk;
    DialogFrontEnd ui(view, processes);
    Application application(
        {resources, ui, windows, processes, mutexes, sandbox.registry, disk, &log});
    application.InitInstance();
    exitCode = application.exitCode();
    for (const std::string& line : lines) {
      size_t at = line.find(R"("event":"host")");
      if (at != std::string::npos) return line.substr(at, line.size() - at - 2);
    }
    return {};
  }

  int exitCode = -1;
};

// A host folder "ho\st" received the add-on in "ho/st", which the program's
// paths take it for.
TEST_F(LinuxNamesTest, HostFolderWithABackslashInstalledIntoAnotherFolder) {
  fs::create_directories(sandbox.root / "ho\\st");
  fs::create_directories(sandbox.root / "ho" / "st");
  sandbox.RegisterHost((sandbox.root / "ho\\st").string());
  view.actions = {Action::PressEnter, Action::PressButton, Action::PressButton};
  EXPECT_EQ(RunAndTellTheHostLine(),
            R"("event":"host","found":false,"problem":"backslash in a name")");
  EXPECT_EQ(exitCode, kExitNothingInstalled);
  EXPECT_EQ(view.hostMissingDialogs, 1);
  EXPECT_EQ(view.installDialogs, 0);
  EXPECT_TRUE(fs::is_empty(sandbox.root / "ho" / "st"));
  EXPECT_TRUE(fs::is_empty(sandbox.root / "ho\\st"));
}

// The user's own links lead to the host: one that names a folder is the
// host, a dangling one is none.
TEST_F(LinuxNamesTest, HostFolderThroughALinkIsTheFolderItNames) {
  fs::create_directory_symlink(sandbox.host(), sandbox.root / "to-host");
  fs::create_directory_symlink(sandbox.root / "gone", sandbox.root / "dangling");
  sandbox.RegisterHost((sandbox.root / "dangling").string());
  view.actions = {Action::PressEnter};
  EXPECT_EQ(RunAndTellTheHostLine(), R"("event":"host","found":false,"problem":"missing")");
  EXPECT_EQ(view.hostMissingDialogs, 1);

  sandbox.RegisterHost((sandbox.root / "to-host").string());
  view = test::ScriptedView();
  view.actions = {Action::PressButton, Action::PressButton};
  (void)RunAndTellTheHostLine();
  EXPECT_EQ(exitCode, kExitInstalled);
  EXPECT_TRUE(fs::exists(sandbox.host() / "gadget" / "dummygadget" / "gadget.xml"));
}

// --log followed links, dangling ones too (creating the file that a dangling
// link names), and opened devices and FIFOs. Each is told in one line, and
// nothing is written through it.
TEST_F(LinuxNamesTest, LogFileFollowedLinksAndOpenedWhatIsNoFile) {
  const fs::path root = sandbox.root;
  test::WriteBytes(root / "target", "mine");
  fs::create_symlink(root / "target", root / "link");
  fs::create_symlink(root / "created-through-link", root / "dangling");
  fs::create_symlink("/dev/null", root / "link-to-null");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  fs::create_directories(root / "folder");
  struct Case {
    fs::path file;
    std::string told;
  } cases[] = {
      {root / "link", "a link"},           {root / "dangling", "a link"},
      {root / "link-to-null", "a link"},   {root / "fifo", "not a regular file"},
      {"/dev/null", "not a regular file"}, {root / "folder", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> told;
    // A FIFO without a reader would block an open for writing that waits.
    auto log = OpenInstallLogFile(platform::ProgramPath(c.file.string()),
                                  [&](const std::string& problem) { told.push_back(problem); });
    log->Record(LogEvent("exit"));
    EXPECT_EQ(told, std::vector<std::string>{"log " + c.file.string() + ": " + c.told});
  }
  EXPECT_EQ(test::ReadBytes(root / "target"), "mine");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "created-through-link")));
}

// A FIFO with a reader would take the record: it is refused all the same.
TEST_F(LinuxNamesTest, LogFileThatIsAFifoWithAReaderIsRefused) {
  const fs::path fifo = sandbox.root / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::vector<std::string> told;
  auto log = OpenInstallLogFile(platform::ProgramPath(fifo.string()),
                                [&](const std::string& problem) { told.push_back(problem); });
  log->Record(LogEvent("exit"));
  char byte;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the reader";
  ::close(reader);
  EXPECT_EQ(told, std::vector<std::string>{"log " + fifo.string() + ": not a regular file"});
}

}  // namespace
}  // namespace tovik

// A failed or interrupted installation on POSIX systems: a file-size limit
// and an installer killed half way (fork).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/application.h"
#include "app/installer.h"
#include "app/texts.h"
#include "package/install_journal.h"
#include "platform/process.h"
#include "platform/replace_file.h"
#include "tests/app/installer_failure_fixture.h"

namespace tovik {
namespace {

using test::InstallFailureTest;
using test::MakeArchive;
using test::Sandbox;
namespace fs = std::filesystem;

// Answers the overwrite question with Yes and then limits the size of
// every file written: after the archive's copy, before the first change.
struct LimitAfterQuestion : UserInterface {
  MessageBoxResult ShowMessageBox(const MessageBoxRequest&) override {
    struct rlimit limit = {40 * 1024, 40 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    return MessageBoxResult::Yes;
  }
  int RunInstallDialog(const InstallSettings&, const InstallAction&) override { return 0; }
  int RunHostMissingDialog(const InstallSettings&, const std::string&) override { return 0; }
};

TEST_F(InstallFailureTest, FileSizeLimitFailsTheInstallationAndUndoesIt) {
  // Without the signal ignored, the limit killed the installer half way.
  std::string big(48 * 1024, 'b');
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\big.bin", big}}));
  auto before = HostNow();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::IgnoreFileSizeLimitSignal();
    LimitAfterQuestion ui;
    Installer installer(settings, resources, ui, disk);
    std::string detail;
    bool installed = installer.InstallFromResource(kArchiveResource, &detail);
    bool named = detail.find(texts::kCauseTooLarge) != std::string::npos;
    _exit(installed ? 10 : named ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(HostNow(), before);
  EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "the archive's copy is deleted";
}

TEST_F(InstallFailureTest, InstallerKilledPartWayIsUndoneAtTheNextStart) {
  auto before = HostNow();
  // Killed after keeping the list (its backup is then the same file under a
  // second name), and killed after replacing it.
  for (bool listReplaced : {false, true}) {
    SCOPED_TRACE(listReplaced ? "list replaced" : "list kept");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto* journal = new InstallJournal(disk);  // never finished, as after a kill
      bool begun = journal->Begin(settings.hostFolder + kJournalName, settings.destinationRoot) &&
                   journal->KeepList(settings.hostFolder + kListFileName);
      if (listReplaced) {
        begun = begun &&
                platform::ReplaceFileContents(settings.hostFolder + kListFileName, "<new list/>");
      }
      test::WriteBytes(sandbox.tmp() / ("~tovik-" + std::to_string(getpid()) + "-abcdef"), "x");
      _exit(begun ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    test::WriteBytes(sandbox.tmp() / "~other", "not ours");

    EXPECT_TRUE(Recover());
    EXPECT_EQ(HostNow(), before);
    ASSERT_FALSE(fs::is_empty(sandbox.tmp()));
    EXPECT_EQ(fs::directory_iterator(sandbox.tmp())->path().filename(), "~other")
        << "only the dead installer's temporary file is removed";
  }
}

}  // namespace
}  // namespace tovik

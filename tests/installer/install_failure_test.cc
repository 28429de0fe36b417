// A failed or interrupted installation leaves the add-on's folder and the list
// as they were, and says which file failed and why.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "app/application.h"
#include "app/installer.h"
#include "app/texts.h"
#include "package/install_journal.h"
#include "platform/replace_file.h"
#include "tests/installer/fakes.h"
#include "tests/installer/sandbox.h"
#include "ui/dialog_front_end.h"

namespace tovik {
namespace {

using testing::FakeProcesses;
using testing::FakeResources;
using testing::MakeArchive;
using testing::Sandbox;
using testing::ScriptedView;
namespace fs = std::filesystem;

constexpr char kList[] =
    "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
    "<EnableGadget isOpen=\"0\" basename=\"gadget\">clock</EnableGadget></EnableGadgets>";

class InstallFailureTest : public ::testing::Test {
 protected:
  InstallFailureTest() {
    settings =
        testing::SettingsFor(sandbox.host().string(), "GADGET", "Dummy", "dummygadget", "dummy");
    // An earlier version of the gadget with a file of the user's own, and a list.
    fs::create_directories(sandbox.host() / "gadget" / "dummygadget");
    Sandbox::WriteFile(sandbox.host() / "gadget/dummygadget/gadget.xml", "<old/>");
    Sandbox::WriteFile(sandbox.host() / "gadget/dummygadget/settings.ini", "mine");
    Sandbox::WriteFile(sandbox.host() / "engadget.xml", kList);
    view.answers = {MessageBoxResult::Yes};
  }

  // Every item of the host folder with its contents.
  std::map<std::string, std::string> HostNow() const {
    std::map<std::string, std::string> items;
    for (const auto& e : fs::recursive_directory_iterator(sandbox.host())) {
      items[fs::relative(e.path(), sandbox.host()).string()] =
          e.is_directory() ? "/" : Sandbox::ReadFile(e.path());
    }
    return items;
  }

  bool Install(std::string* detail) {
    FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    Installer installer(settings, resources, ui);
    return installer.InstallFromResource(kArchiveResource, detail);
  }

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

  Sandbox sandbox;
  FakeResources resources;
  InstallSettings settings;
  ScriptedView view;
};

TEST_F(InstallFailureTest, FailedExtractionLeavesTheFolderAndTheListAsTheyWere) {
  // The third file cannot be created: its folder is a file in the old version.
  Sandbox::WriteFile(sandbox.host() / "gadget/dummygadget/sub", "a file");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\added.txt", "added"},
                             {"dummygadget\\sub\\x.txt", "x"}}));
  auto before = HostNow();
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_EQ(HostNow(), before);
  EXPECT_NE(
      detail.find(platform::DisplayPath(settings.destinationRoot + "dummygadget\\sub\\x.txt")),
      std::string::npos);
  EXPECT_NE(detail.find(texts::kCauseNotFound), std::string::npos);
  EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

TEST_F(InstallFailureTest, NewAddOnRootAndListAreGoneAfterAFailure) {
  fs::remove_all(sandbox.host() / "gadget");
  fs::remove(sandbox.host() / "engadget.xml");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\no\\x.txt", "x"}}));
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_TRUE(HostNow().empty());
}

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
    Installer installer(settings, resources, ui);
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
      auto* journal = new InstallJournal;  // never finished, as after a kill
      bool begun = journal->Begin(settings.hostFolder + kJournalName, settings.destinationRoot) &&
                   journal->KeepList(settings.hostFolder + kListFileName);
      if (listReplaced) {
        begun = begun &&
                platform::ReplaceFileContents(settings.hostFolder + kListFileName, "<new list/>");
      }
      Sandbox::WriteFile(sandbox.tmp() / ("~tovik-" + std::to_string(getpid()) + "-abcdef"), "x");
      _exit(begun ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Sandbox::WriteFile(sandbox.tmp() / "~other", "not ours");

    EXPECT_TRUE(RecoverInterruptedInstallation(settings.hostFolder));
    EXPECT_EQ(HostNow(), before);
    ASSERT_FALSE(fs::is_empty(sandbox.tmp()));
    EXPECT_EQ(fs::directory_iterator(sandbox.tmp())->path().filename(), "~other")
        << "only the dead installer's temporary file is removed";
  }
}

}  // namespace
}  // namespace tovik

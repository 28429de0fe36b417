#include "ui/silent/silent_view.h"

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/texts.h"
#include "platform/process.h"
#include "tests/app/fakes.h"
#include "tests/app/sandbox.h"
#include "tests/support/failing_disk.h"
#include "ui/dialog_front_end.h"

namespace tovik {
namespace {

using test::FakeMutexes;
using test::FakeProcesses;
using test::FakeResources;
using test::FakeWindows;
using test::MakeArchive;
using test::Sandbox;
namespace fs = std::filesystem;

constexpr char kDescriptor[] =
    "<?xml version=\"1.0\" ?><exegadget>\n<title>Dummy</title>\n<dirname>dummygadget</dirname>\n"
    "</exegadget>";
constexpr char kAddress[] = "https://tovik.example/download/";

// Start-up with the silent view, through the whole installer flow.
class StartupSilentTest : public ::testing::Test {
 protected:
  StartupSilentTest() {
    resources.strings = {{129, "prompt"}, {130, "footer"}, {131, "GADGET"}, {132, "dummy"}};
    resources.settings = {{"downloadPageAddress", kAddress}};
    resources.Add("BIN", 154, 1041, kDescriptor);
    resources.Add("BIN", 151, 1041,
                  MakeArchive({{"dummygadget\\", ""}, {"dummygadget\\gadget.xml", "<g/>"}}));
  }

  int Run(bool overwrite = false, platform::Disk* through = nullptr) {
    SilentView view(overwrite, /*downgrade=*/false);
    DialogFrontEnd ui(view, processes);
    platform::RealDisk disk;
    Application application({resources, ui, windows, processes, mutexes, sandbox.registry,
                             through != nullptr ? *through : disk});
    application.closeWaitMilliseconds = 20;
    application.InitInstance();
    message = view.lastMessage();
    stop = application.stop();
    return application.exitCode();
  }

  // Holds the host's mutex as a running host would, with one window of the
  // host among others.
  void StartFakeHost() {
    mutexes.Hold(kHostMutexName);
    windows.windows = {{7, 0}, {8, 1}};
  }

  fs::path AddOnFile() const { return sandbox.host() / "gadget/dummygadget/gadget.xml"; }

  Sandbox sandbox;
  FakeResources resources;
  FakeWindows windows;
  FakeProcesses processes;
  FakeMutexes mutexes;
  std::string message;
  StartupStop stop = StartupStop::None;
  const std::string completed =
      std::string(texts::kOpeningBracket) + "Dummy" + texts::kGadgetCompleted;
};

TEST_F(StartupSilentTest, InstallsAndFinishesWithoutAsking) {
  sandbox.RegisterHost();
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(test::ReadBytes(AddOnFile()), "<g/>");
  EXPECT_EQ(message, completed);
  EXPECT_TRUE(processes.started.empty()) << "the host was not running";
}

TEST_F(StartupSilentTest, ClosesARunningHostAndStartsItAgain) {
  sandbox.RegisterHost();
  StartFakeHost();
  windows.onClose = [&] { mutexes.Release(kHostMutexName); };
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(windows.closed, std::vector<platform::WindowHandle>{8});
  EXPECT_EQ(processes.started,
            std::vector<std::string>{sandbox.hostPath() + "\\" + platform::HostProgramName()});
  EXPECT_EQ(message, completed + "\n" + texts::kStartingHost);
}

TEST_F(StartupSilentTest, ExistingFolderIsOverwrittenOnlyWhenAsked) {
  sandbox.RegisterHost();
  fs::create_directories(AddOnFile().parent_path());
  test::WriteBytes(AddOnFile(), "old");

  // As when the user answers No: the installation has begun, and failed.
  EXPECT_EQ(Run(false), kExitFailed);
  EXPECT_EQ(test::ReadBytes(AddOnFile()), "old");
  EXPECT_FALSE(fs::exists(sandbox.host() / "engadget.xml"));
  EXPECT_EQ(message, std::string("dummygadget") + texts::kFolderExistsQuestion + " [No]\nDummy" +
                         texts::kInstallFailed);

  EXPECT_EQ(Run(true), kExitInstalled);
  EXPECT_EQ(test::ReadBytes(AddOnFile()), "<g/>");
  EXPECT_EQ(message, completed);
}

TEST_F(StartupSilentTest, NoHostTellsThePageAndOpensNothing) {
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(stop, StartupStop::NoHost);
  EXPECT_EQ(message, std::string(texts::kHostMissingMessage) + "\n" + kAddress);
  EXPECT_TRUE(processes.opened.empty());
}

// Where start-up ends without showing anything, the front end learns why.
TEST_F(StartupSilentTest, StopsWithoutAMessageAreNamed) {
  sandbox.RegisterHost();
  StartFakeHost();  // it never closes
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(stop, StartupStop::HostNotClosed);
  EXPECT_EQ(windows.closed.size(), 11u);
  mutexes.Release(kHostMutexName);

  mutexes.Hold(kInstallLockName);
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(stop, StartupStop::AnotherInstaller);
  mutexes.Release(kInstallLockName);
  resources.resources.erase({"BIN", 154, 1041});
  EXPECT_EQ(Run(), kExitNothingInstalled);
  // The box that tells of the damage reaches the silent view too; the front
  // end names the stop on its line before any message.
  EXPECT_EQ(stop, StartupStop::DamagedResources);
  EXPECT_EQ(message, texts::kInstallerDamaged);
  EXPECT_FALSE(fs::exists(sandbox.host() / "gadget"));
}

// A journal that is not ours is set aside, and the one line says so before
// the installation's own words.
TEST_F(StartupSilentTest, AJournalNotOursIsToldAndTheInstallationGoesOn) {
  sandbox.RegisterHost();
  test::WriteBytes(sandbox.host() / ".tovik-install.journal", "not a journal");
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(test::ReadBytes(AddOnFile()), "<g/>");
  EXPECT_FALSE(fs::exists(sandbox.host() / ".tovik-install.journal"));
  EXPECT_EQ(message.rfind(texts::kJournalSetAside, 0), 0u) << message;
  EXPECT_NE(message.find(".tovik-install.journal.refused-"), std::string::npos) << message;
  EXPECT_EQ(message.substr(message.size() - completed.size()), completed);
}

// One that cannot even be renamed stops the installation in words (status 2).
TEST_F(StartupSilentTest, AJournalThatCannotBeSetAsideStopsTheInstallationInWords) {
  sandbox.RegisterHost();
  test::WriteBytes(sandbox.host() / ".tovik-install.journal", "not a journal");
  test::FailingDisk failing("Rename", 1, platform::FileProblem::AccessDenied);
  EXPECT_EQ(Run(false, &failing), kExitNothingInstalled);
  EXPECT_EQ(stop, StartupStop::JournalKept);
  EXPECT_EQ(message.rfind(texts::kJournalNotSetAside, 0), 0u) << message;
  EXPECT_NE(message.find(texts::kCauseAccessDenied), std::string::npos) << message;
  EXPECT_TRUE(fs::exists(sandbox.host() / ".tovik-install.journal"));
  EXPECT_FALSE(fs::exists(sandbox.host() / "gadget"));
}

}  // namespace
}  // namespace tovik

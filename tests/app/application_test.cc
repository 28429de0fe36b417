#include <gtest/gtest.h>

#include <functional>

#include "app/application.h"
#include "app/texts.h"
#include "platform/process.h"
#include "tests/app/application_fixture.h"
#include "tests/support/utf8_path.h"

namespace tovik {
namespace {

using test::Action;
using test::FakeProcesses;
using test::FakeResources;
using test::FakeWindows;
using test::MakeArchive;
using test::Sandbox;
using test::ScriptedView;
using test::StartupTest;
namespace fs = std::filesystem;

TEST_F(StartupTest, NoHostShowsTheHostMissingDialogAndTakesNoMutex) {
  view.actions = {Action::ClickLink, Action::PressEnter};
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(view.hostMissingDialogs, 1);
  EXPECT_EQ(view.installDialogs, 0);
  EXPECT_EQ(processes.opened, std::vector<std::string>{"https://tovik.example/download/"});
  EXPECT_TRUE(mutexes.created.empty()) << "no mutex was created";
}

// With value registered: the host-missing dialog alone, no mutex, nothing
// written into the sandbox's host folder.
class NoHostTest : public StartupTest {
 protected:
  void ExpectNoHost(const std::string& value) {
    SCOPED_TRACE(value);
    sandbox.RegisterHost(value);
    view = ScriptedView();
    view.actions = {Action::PressEnter};
    EXPECT_EQ(Run(), kExitNothingInstalled);
    EXPECT_EQ(view.hostMissingDialogs, 1);
    EXPECT_EQ(view.installDialogs, 0);
    EXPECT_TRUE(mutexes.created.empty()) << "no mutex was created";
    EXPECT_TRUE(fs::is_empty(sandbox.host())) << "nothing written into the host folder";
  }
};

// An empty value made the root of the file system the host folder.
TEST_F(NoHostTest, EmptyOrRelativeHostFolderCountsAsNoHost) {
  for (const char* value : {"", "relative\\host", "host"}) ExpectNoHost(value);
}

// A host folder that was gone, a file, or named with a trailing space showed
// the installer dialog, and the installation then failed naming the
// journal's folder (status 1); it is no host. The sandbox's host folder
// exists beside each name: "host " is not it, on Windows either, where the
// system would trim the space of a last name but keeps it in the paths below.
TEST_F(NoHostTest, MissingHostFolderWasReportedAsAMissingJournalFolder) {
  test::WriteBytes(sandbox.root / "file", "");
  const std::string host = sandbox.host().string();
  const std::string separator(1, fs::path::preferred_separator);
  for (const std::string& value :
       {(sandbox.root / "gone").string(), (sandbox.root / "gone" / "").string(),
        (sandbox.root / "file").string(), (sandbox.root / "file" / "").string(), host + " ",
        host + " " + separator, (sandbox.root / "file" / "x").string()}) {
    ExpectNoHost(value);
  }
  EXPECT_FALSE(fs::exists(sandbox.root / "gone"));
}

// damaged_installer_shows_nothing: a damaged or missing descriptor, or
// contents that fail their check, end start-up with a box in the installer's
// words, captioned as its other boxes, and nothing else, whether or not a
// host is registered; a silent run leaves the check beside the installation.
TEST_F(StartupTest, DamagedInstallerSaysSoInABox) {
  const FakeResources intact = resources;
  struct Case {
    const char* label;
    std::function<void(FakeResources*)> damage;
  };
  const Case cases[] = {
      {"damaged descriptor",
       [](FakeResources* r) { r->Add("BIN", 154, 1041, "<exegadget><title>x</title>"); }},
      {"no descriptor",
       [](FakeResources* r) {
         r->resources.erase({"BIN", 154, 1041});
       }},
      {"contents failing their check", [](FakeResources* r) { r->intact = false; }},
  };
  for (bool registered : {false, true}) {
    if (registered) sandbox.RegisterHost();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (registered ? ", host registered" : ""));
      resources = intact;
      c.damage(&resources);
      view.boxes.clear();
      EXPECT_EQ(Run(), kExitNothingInstalled);
      EXPECT_EQ(view.hostMissingDialogs + view.installDialogs, 0);
      ASSERT_EQ(view.boxes.size(), 1u);
      EXPECT_EQ(view.boxes[0].text, texts::kInstallerDamaged);
      EXPECT_EQ(view.boxes[0].caption, texts::kGadgetInstallCaption);
      EXPECT_EQ(view.boxes[0].buttons, MessageBoxButtons::Ok);
      EXPECT_EQ(view.boxes[0].icon, MessageBoxIcon::Warning);
      EXPECT_TRUE(mutexes.created.empty());
    }
  }
  // Without the installer's kind, the box has the caption of the other boxes
  // of an unknown kind: none.
  resources = intact;
  resources.intact = false;
  resources.strings.erase(131);
  view.boxes.clear();
  EXPECT_EQ(Run(), kExitNothingInstalled);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].caption, "");

  // Checked beside the installation instead, the damage undoes it.
  resources = intact;
  resources.intact = false;
  checkContentsFirst = false;
  view.boxes.clear();
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitFailed);
  EXPECT_EQ(view.installDialogs, 1);
  EXPECT_FALSE(fs::exists(sandbox.host() / "gadget/dummygadget"));
}

TEST_F(StartupTest, HostNotRunningInstallsAndDoesNotStartIt) {
  // Registered with the platform's separator at its end.
  sandbox.RegisterHost((sandbox.host() / "").string());
  fs::create_directories(sandbox.host() / "gadget");
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(settings.hostFolder, sandbox.hostPath() + "\\") << "one backslash, not two";
  EXPECT_EQ(settings.destinationRoot, sandbox.hostPath() + "\\gadget\\");
  EXPECT_EQ(settings.title, "Dummy");
  EXPECT_FALSE(settings.hostWasRunning);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_TRUE(processes.started.empty());
  EXPECT_EQ(test::ReadBytes(sandbox.host() / "gadget/dummygadget/gadget.xml"), "<g/>");
  EXPECT_EQ(view.lastCaption, texts::kGadgetInstallerCaption);
}

// The host's folder named in Japanese, ending in "ソ", whose second byte in
// the code page is the backslash's: read from the registry, it gets its add-on
// and its list, and no separator is taken from the name.
TEST_F(StartupTest, HostFolderWithAJapaneseNameGetsTheAddOn) {
  const fs::path host =
      sandbox.host() / test::Utf8Path("\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88\xE3\x82\xBD");
  fs::create_directories(host / "gadget");
  sandbox.RegisterHost(host.string());
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(test::ReadBytes(host / "gadget" / "dummygadget" / "gadget.xml"), "<g/>");
  EXPECT_TRUE(fs::exists(host / "engadget.xml"));
  EXPECT_EQ(settings.hostFolder.substr(settings.hostFolder.size() - 3), "\x83\x5C\\");
}

TEST_F(StartupTest, DestinationFollowsTheKind) {
  sandbox.RegisterHost();
  struct Case {
    std::string kind, destination;
  } cases[] = {{"gadget", "\\gadget\\"}, {"SS", "\\ss\\"}, {"THEME", ""}};
  for (const Case& c : cases) {
    resources.strings[131] = c.kind;
    Run();
    EXPECT_EQ(settings.destinationRoot, sandbox.hostPath() + c.destination) << c.kind;
  }
}

TEST_F(StartupTest, RunningHostIsAskedClosedAndStartedAgainAfterTheFinish) {
  sandbox.RegisterHost();
  StartFakeHost();
  windows.onClose = [&] { StopFakeHost(); };
  // The host restarted by the installer must find both mutexes free.
  bool lockFree = false;
  processes.onStart = [&] {
    lockFree = !mutexes.InUse(kInstallLockName) && !mutexes.InUse(kHostMutexName);
  };
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  ASSERT_GE(view.boxes.size(), 2u);
  EXPECT_EQ(view.boxes[0].text, texts::kHostRunningQuestion);
  EXPECT_EQ(view.boxes[0].caption, texts::kGadgetInstallCaption);
  EXPECT_EQ(view.boxes[0].buttons, MessageBoxButtons::YesNo);
  EXPECT_EQ(view.boxes.back().text, texts::kStartingHost);
  EXPECT_EQ(windows.closed, std::vector<platform::WindowHandle>{8}) << "the first host window only";
  EXPECT_EQ(processes.started,
            std::vector<std::string>{sandbox.hostPath() + "\\" + platform::HostProgramName()});
  EXPECT_TRUE(lockFree);
}

TEST_F(StartupTest, RunningHostStaysClosedWhenTheDialogIsCancelled) {
  sandbox.RegisterHost();
  StartFakeHost();
  windows.onClose = [&] { StopFakeHost(); };
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::Cancel};
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_TRUE(processes.started.empty());
}

TEST_F(StartupTest, AnswerNoEndsWithTheHostRunning) {
  sandbox.RegisterHost();
  StartFakeHost();
  view.answers = {MessageBoxResult::No};
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(view.installDialogs, 0);
  EXPECT_TRUE(windows.closed.empty());
}

TEST_F(StartupTest, HostThatIgnoresTheCloseGetsElevenRequests) {
  sandbox.RegisterHost();
  StartFakeHost();
  view.answers = {MessageBoxResult::Yes};
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(windows.closed.size(), 11u);
  EXPECT_EQ(view.installDialogs, 0);
}

TEST_F(StartupTest, SecondInstallerEndsAtOnce) {
  sandbox.RegisterHost();
  mutexes.Hold(kInstallLockName);
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(view.installDialogs + view.hostMissingDialogs, 0);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(mutexes.created, std::vector<std::string>{kInstallLockName})
      << "the host's mutex is not touched";
}

// An installer of another account holds the host folder: this one ends as a
// second installer of the user does, before the host is asked to close and
// before anything in the host folder is looked at.
TEST_F(StartupTest, SecondInstallerOnTheHostFolderEndsBeforeTouchingIt) {
  sandbox.RegisterHost();
  StartFakeHost();
  mutexes.Hold(HostFolderLock());
  EXPECT_EQ(Run(), kExitNothingInstalled);
  EXPECT_EQ(view.installDialogs + view.hostMissingDialogs, 0);
  EXPECT_TRUE(view.boxes.empty()) << "no question, no warning";
  EXPECT_TRUE(windows.closed.empty());
  EXPECT_EQ(disk.calls(), 0) << disk.Describe(1);
  std::vector<std::string> order = {kInstallLockName, kHostMutexName, HostFolderLock()};
  EXPECT_EQ(mutexes.created, order);
}

// Start-up recovery took the live journal of another account's installer for
// a dead one and undid it. Nothing touches the disk, recovery included,
// unless the host folder's lock is held, and it is held to the end.
TEST_F(StartupTest, RecoveryUndoingAnotherAccountsLiveInstallation) {
  sandbox.RegisterHost();
  int unlocked = 0;
  disk.onCall = [&](const std::string&) { unlocked += mutexes.InUse(HostFolderLock()) ? 0 : 1; };
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_GT(disk.calls(), 0);
  EXPECT_EQ(unlocked, 0);
  EXPECT_FALSE(mutexes.InUse(HostFolderLock())) << "given up when the installer ends";
}

// A host that dies holding its mutex leaves it abandoned, never released.
TEST_F(StartupTest, HostThatEndsWithoutReleasingItsMutexCountsAsClosed) {
  sandbox.RegisterHost();
  mutexes.Hold(kHostMutexName);
  windows.windows = {{8, 1}};
  windows.onClose = [&] { mutexes.Abandon(kHostMutexName); };
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(windows.closed.size(), 1u);
  EXPECT_EQ(view.installDialogs, 1);
}

// Without the mutexes or the host folder's lock neither another installation
// nor a running host could be seen: the user is told, and nothing is
// installed.
TEST_F(StartupTest, MutexThatCannotBeMadeStopsWithAWarning) {
  sandbox.RegisterHost();
  for (const std::string& name :
       {std::string(kInstallLockName), std::string(kHostMutexName), HostFolderLock()}) {
    SCOPED_TRACE(name);
    mutexes.unavailable = {name};
    view = ScriptedView();
    EXPECT_EQ(Run(), kExitNothingInstalled);
    EXPECT_EQ(view.installDialogs, 0);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, texts::kLockUnavailable);
    EXPECT_EQ(view.boxes[0].icon, MessageBoxIcon::Warning);
    EXPECT_FALSE(fs::exists(sandbox.host() / "gadget"));
  }
}

}  // namespace
}  // namespace tovik

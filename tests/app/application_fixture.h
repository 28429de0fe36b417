// The fixture of the start-up tests: an installer's resources, its mutexes
// and the registry in memory, a scripted view, fake windows and processes, in
// a sandbox.
#pragma once

#include <gtest/gtest.h>

#include "app/application.h"
#include "tests/app/fakes.h"
#include "tests/app/sandbox.h"
#include "tests/support/failing_disk.h"
#include "ui/dialog_front_end.h"

namespace tovik::test {

inline constexpr char kDescriptor[] =
    "<?xml version=\"1.0\" ?><exegadget>\n<title>Dummy</title>\n<dirname>dummygadget</dirname>\n"
    "</exegadget>";

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    resources.strings = {{129, "prompt"}, {130, "footer"}, {131, "GADGET"}, {132, "dummy"}};
    resources.settings = {{"downloadPageAddress", "https://tovik.example/download/"}};
    resources.Add("BIN", 154, 1041, kDescriptor);
    resources.Add("BIN", 151, 1041,
                  MakeArchive({{"dummygadget\\", ""}, {"dummygadget\\gadget.xml", "<g/>"}}));
  }

  int Run() {
    DialogFrontEnd ui(view, processes);
    Application application({resources, ui, windows, processes, mutexes, sandbox.registry, disk});
    application.closeWaitMilliseconds = 20;
    application.checkContentsFirst = checkContentsFirst;
    application.uninstall = uninstall;
    EXPECT_FALSE(application.InitInstance());
    settings = application.settings;
    return application.exitCode();
  }

  // Holds the host's mutex as a running host would, with two windows of the
  // host among others; StopFakeHost gives the mutex up.
  void StartFakeHost() {
    mutexes.Hold(kHostMutexName);
    windows.windows = {{7, 0}, {8, 1}, {9, 1}};
  }
  void StopFakeHost() { mutexes.Release(kHostMutexName); }

  // The host folder's lock file as the fakes name it, for the registered host.
  std::string HostFolderLock() const { return sandbox.hostPath() + "\\" + kHostFolderLockName; }

  // As a run with dialogs checks its contents before it shows anything.
  bool checkContentsFirst = true;
  // Runs the removal instead of the installation.
  bool uninstall = false;
  Sandbox sandbox;
  FakeResources resources;
  ScriptedView view;
  FakeWindows windows;
  FakeProcesses processes;
  FakeMutexes mutexes;
  // The real disk, every call counted and none failed.
  FailingDisk disk;
  InstallSettings settings;
};

}  // namespace tovik::test

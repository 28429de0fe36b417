// The fixture of the failure tests: an earlier version of the gadget with a
// file of the user's own, and a list, in a sandbox.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/installer.h"
#include "tests/app/fakes.h"
#include "tests/app/sandbox.h"
#include "tests/support/failing_disk.h"
#include "ui/dialog_front_end.h"

namespace tovik::test {

// A new version of the gadget for the earlier one below: a file that
// replaces one, a new file, and a new folder with a file in it.
inline std::string UpdateArchive() {
  return MakeArchive({{"dummygadget\\", ""},
                      {"dummygadget\\gadget.xml", "<new/>"},
                      {"dummygadget\\added.txt", "added"},
                      {"dummygadget\\sub\\", ""},
                      {"dummygadget\\sub\\x.txt", "x"}});
}

class InstallFailureTest : public ::testing::Test {
 protected:
  InstallFailureTest() {
    settings =
        test::SettingsFor(sandbox.host().string(), "GADGET", "Dummy", "dummygadget", "dummy");
    PrepareHost();
  }

  // An earlier version of the gadget with a file of the user's own, and a
  // list, and with olderRecord the record it left; anything else in the host
  // folder goes.
  void PrepareHost() {
    for (const auto& e : std::filesystem::directory_iterator(sandbox.host())) {
      std::filesystem::remove_all(e.path());
    }
    if (olderRecord) {
      std::filesystem::create_directories(sandbox.host() / ".tovik-installed");
      test::WriteBytes(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml",
                       "<old record/>");
    }
    std::filesystem::create_directories(sandbox.host() / "gadget" / "dummygadget");
    test::WriteBytes(sandbox.host() / "gadget/dummygadget/gadget.xml", "<old/>");
    test::WriteBytes(sandbox.host() / "gadget/dummygadget/settings.ini", "mine");
    test::WriteBytes(sandbox.host() / "engadget.xml", kClockList);
    view.answers = {MessageBoxResult::Yes};
  }

  // Every item of the host folder with its contents.
  std::map<std::string, std::string> HostNow() const {
    std::map<std::string, std::string> items;
    for (const auto& e : std::filesystem::recursive_directory_iterator(sandbox.host())) {
      items[std::filesystem::relative(e.path(), sandbox.host()).string()] =
          e.is_directory() ? "/" : test::ReadBytes(e.path());
    }
    return items;
  }

  bool Install(std::string* detail) { return Install(detail, disk); }
  bool Install(std::string* detail, platform::Disk& through) {
    FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    Installer installer(settings, resources, ui, through);
    return installer.InstallFromResource(kArchiveResource, detail);
  }

  // Start-up's recovery, told to this fixture's view; true when nothing stops
  // the next installation.
  bool Recover() {
    FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    InstallLog log;
    return RecoverInterruptedInstallation(disk, settings, ui, log);
  }

  // Runs change (with the disk it is to go through and the detail it fills)
  // once for every call of the disk up to calls, that call failing, each
  // time after prepare. A change that fails must leave before, and tell a
  // file or a cause; one that can do without the call must leave, after the
  // next start's recovery, after. No temporary file is ever left. Returns
  // how many changes failed.
  template <typename Prepare, typename Change>
  int FailEveryCall(int calls, Prepare prepare, Change change,
                    const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
    int failed = 0;
    for (int n = 1; n <= calls; ++n) {
      prepare();
      FailingDisk failing(n);
      std::string detail;
      const bool changed = change(failing, &detail);
      const std::string call = failing.Describe(n);
      if (changed) {
        EXPECT_TRUE(Recover()) << call;
        EXPECT_EQ(HostNow(), after) << call;
      } else {
        ++failed;
        EXPECT_EQ(HostNow(), before) << call;
        EXPECT_NE(detail.find('\n'), std::string::npos) << call << ": no file or cause told";
      }
      EXPECT_TRUE(std::filesystem::is_empty(sandbox.tmp())) << call;
    }
    return failed;
  }

  Sandbox sandbox;
  FakeResources resources;
  InstallSettings settings;
  ScriptedView view;
  platform::RealDisk disk;
  bool olderRecord = false;
};

}  // namespace tovik::test

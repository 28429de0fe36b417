// The fixture of the upgrade and removal tests: version 1.0 of the gadget
// as its installation left it, with its record, and what the user did
// since; the installer carries version 1.1.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/addon_version.h"
#include "package/install_record.h"
#include "platform/crc32.h"
#include "tests/app/installer_failure_fixture.h"

namespace tovik::test {

namespace fs = std::filesystem;

inline RecordedFile Recorded(const std::string& name, const std::string& bytes) {
  return {name, bytes.size(), platform::Crc32(bytes.data(), bytes.size())};
}

class InstallerUpgradeTest : public InstallFailureTest {
 protected:
  InstallerUpgradeTest() {
    // Version 1.1 carries a changed file, a new one and the settings file's
    // new default; it no longer has dropped.txt, changed.txt or old\.
    resources.Add("BIN", 151, 1041,
                  MakeArchive({{"dummygadget\\", ""},
                                     {"dummygadget\\gadget.xml", "<new/>"},
                                     {"dummygadget\\settings.ini", "default 1.1"},
                                     {"dummygadget\\added.txt", "added"}}));
    settings.version = ParseAddonVersion("1.1");
    settings.userFiles = {"settings.ini"};
    PrepareOld("1.0");
  }

  // Version `version` as its installation left it: its files, a folder it
  // made, its record; then what the user did: changed.txt and settings.ini
  // changed, mine.txt made.
  void PrepareOld(const std::string& version) {
    PrepareHost();
    const fs::path g = gadget();
    fs::create_directories(g / "old");
    WriteBytes(g / "dropped.txt", "dropped");
    WriteBytes(g / "changed.txt", "as installed");
    WriteBytes(g / "old" / "f.txt", "in a dropped folder");
    InstallRecord record;
    record.dirname = "dummygadget";
    record.version = version;
    record.settingsPatterns = {"settings.ini"};
    record.madeAddonFolder = true;
    record.folders = {"old"};
    record.files = {Recorded("gadget.xml", "<old/>"),      Recorded("dropped.txt", "dropped"),
                    Recorded("changed.txt", "as installed"), Recorded("old\\f.txt", "in a dropped folder"),
                    Recorded("settings.ini", "default 1.0")};
    fs::create_directories(sandbox.host() / ".tovik-installed");
    WriteBytes(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml",
                     WriteInstallRecord(record));
    fs::permissions(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
    // The user's doing: the fixture's settings.ini holds "mine".
    WriteBytes(g / "changed.txt", "changed by the user");
    WriteBytes(g / "mine.txt", "made by the user");
  }

  // The removal of the add-on as its record now stands, through disk.
  bool Remove(platform::Disk& through, std::vector<std::string>* kept, std::string* detail) {
    FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    Installer installer(settings, resources, ui, through);
    return installer.RemoveAddon(RecordNow(), kept, detail);
  }

  fs::path gadget() const { return sandbox.host() / "gadget" / "dummygadget"; }

  InstallRecord RecordNow() {
    InstallRecord record;
    std::string why;
    platform::FileProblem problem = platform::FileProblem::Other;
    EXPECT_EQ(LoadInstallRecord(disk, settings.hostFolder, AddonKind::Gadget, "dummygadget",
                                &record, &why, &problem),
              RecordLookup::Found)
        << why;
    return record;
  }
};

}  // namespace tovik::test

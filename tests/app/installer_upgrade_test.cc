// An installation over a version that left its record: the version line of
// the question, the clean upgrade (dropped files and folders go, the user's
// stay, a changed settings file keeps the user's bytes with the new default
// beside it), and every failing call of it undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/texts.h"
#include "package/addon_version.h"
#include "package/install_record.h"
#include "platform/crc32.h"
#include "tests/app/installer_upgrade_fixture.h"
#include "tests/support/failing_disk.h"
#include "ui/dialog_front_end.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::InstallerUpgradeTest;

TEST_F(InstallerUpgradeTest, AnUpgradeTakesAwayWhatWasDroppedAndKeepsWhatTheUserHas) {
  std::string detail;
  ASSERT_TRUE(Install(&detail)) << detail;
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].question, Question::Overwrite);
  EXPECT_EQ(view.boxes[0].text, std::string("dummygadget") + texts::kFolderExistsQuestion + "\n" +
                                    texts::kVersionInstalled + "1.0" + texts::kVersionUpgradeTo +
                                    "1.1" + texts::kVersionUpgradeEnd);
  std::map<std::string, std::string> expected = {
      {"gadget.xml", "<new/>"},
      {"added.txt", "added"},
      {"changed.txt", "changed by the user"},
      {"mine.txt", "made by the user"},
      {"settings.ini", "mine"},
      {"settings.ini.tovik-new", "default 1.1"},
  };
  std::map<std::string, std::string> now;
  for (const auto& e : fs::recursive_directory_iterator(gadget())) {
    now[fs::relative(e.path(), gadget()).generic_string()] =
        e.is_directory() ? "/" : test::ReadBytes(e.path());
  }
  EXPECT_EQ(now, expected) << "dropped.txt and old/ go; the user's files stay";

  // The record lists the new files and the kept settings file as it was
  // installed, so that it still counts as the user's; not changed.txt,
  // which is the user's now.
  InstallRecord record = RecordNow();
  EXPECT_EQ(record.version, std::optional<std::string>("1.1"));
  EXPECT_TRUE(record.madeAddonFolder);
  std::map<std::string, uint64_t> listed;
  for (const RecordedFile& file : record.files) listed[file.name] = file.size;
  EXPECT_EQ(listed, (std::map<std::string, uint64_t>{{"added.txt", 5},
                                                     {"gadget.xml", 6},
                                                     {"settings.ini", 11},
                                                     {"settings.ini.tovik-new", 11}}));

  // A second upgrade over the kept settings file keeps it again.
  settings.version = ParseAddonVersion("1.2");
  view.answers = {MessageBoxResult::Yes};
  ASSERT_TRUE(Install(&detail)) << detail;
  EXPECT_EQ(test::ReadBytes(gadget() / "settings.ini"), "mine");
}

TEST_F(InstallerUpgradeTest, ASettingsFileThatTheUserLeftIsReplaced) {
  test::WriteBytes(gadget() / "settings.ini", "default 1.0");
  std::string detail;
  ASSERT_TRUE(Install(&detail)) << detail;
  EXPECT_EQ(test::ReadBytes(gadget() / "settings.ini"), "default 1.1");
  EXPECT_FALSE(fs::exists(gadget() / "settings.ini.tovik-new"));
}

// The line under the question for each pair of versions; an older version
// asks its own question, which a declined answer leaves everything after.
TEST_F(InstallerUpgradeTest, TheQuestionNamesBothVersions) {
  struct Case {
    const char* installed;
    const char* carried;
    Question question;
    std::string line;
  } cases[] = {
      {"1.0", "1.1", Question::Overwrite,
       std::string(texts::kVersionInstalled) + "1.0" + texts::kVersionUpgradeTo + "1.1" +
           texts::kVersionUpgradeEnd},
      {"1.1", "1.1.0", Question::Overwrite,
       std::string(texts::kVersionRepairStart) + "1.1.0" + texts::kVersionRepairEnd},
      {"1.10", "1.9", Question::Downgrade,
       std::string(texts::kVersionInstalled) + "1.10" + texts::kVersionDowngradeTo + "1.9" +
           texts::kVersionDowngradeEnd},
      // Without both versions the question is the plain one.
      {"", "1.1", Question::Overwrite, ""},
      {"1.0", "", Question::Overwrite, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " -> " + c.carried);
    PrepareOld(c.installed);
    if (*c.installed == '\0') {
      // A record without a version.
      InstallRecord record = RecordNow();
      record.version.reset();
      test::WriteBytes(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml",
                       WriteInstallRecord(record));
    }
    settings.version = ParseAddonVersion(c.carried);
    const auto before = HostNow();
    view.boxes.clear();
    view.answers = {MessageBoxResult::No};
    std::string detail;
    EXPECT_FALSE(Install(&detail));
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].question, c.question);
    std::string text = std::string("dummygadget") + texts::kFolderExistsQuestion;
    if (!c.line.empty()) text += "\n" + c.line;
    EXPECT_EQ(view.boxes[0].text, text);
    EXPECT_EQ(HostNow(), before);
  }
}

// A record that is not one this installer could have written is not taken:
// the folder is overwritten as one without a record, and nothing is removed.
TEST_F(InstallerUpgradeTest, ARecordThatIsNotOursRemovesNothing) {
  test::WriteBytes(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml",
                   "<record kind=\"gadget\"><file name=\"..\\..\\engadget.xml\"/></record>");
  std::string detail;
  ASSERT_TRUE(Install(&detail)) << detail;
  EXPECT_TRUE(fs::exists(gadget() / "dropped.txt"));
  EXPECT_TRUE(fs::exists(gadget() / "old" / "f.txt"));
  EXPECT_EQ(test::ReadBytes(gadget() / "settings.ini"), "default 1.1");
}

// Every call of an upgrade fails in turn: one that fails leaves the old
// version, its record and the list exactly as they were; one that can do
// without the call leaves, after the next start's recovery, exactly what
// an upgrade that met no failure leaves.
TEST_F(InstallerUpgradeTest, FailingAnyCallOfAnUpgradeLeavesTheOldVersionOrTheNew) {
  const auto before = HostNow();
  std::string detail;
  test::FailingDisk counting;
  ASSERT_TRUE(Install(&detail, counting)) << detail;
  const auto after = HostNow();
  const int calls = counting.calls();
  ASSERT_GT(calls, 30);
  FailEveryCall(
      calls, [&] { PrepareOld("1.0"); },
      [&](platform::Disk& through, std::string* detail) { return Install(detail, through); },
      before, after);
  RecordProperty("calls", calls);
}

// The list with the gadget's entry among the user's.
constexpr char kListWithDummy[] =
    "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
    "<EnableGadget isOpen=\"1\" basename=\"gadget\">dummy</EnableGadget>"
    "<EnableGadget isOpen=\"0\" basename=\"gadget\">clock</EnableGadget></EnableGadgets>";

// Every call of a removal fails in turn: one that fails leaves the add-on,
// its record and the list exactly as they were; one that can do without the
// call leaves, after the next start's recovery, exactly what a removal that
// met no failure leaves: the user's files, and the list without the entry.
TEST_F(InstallerUpgradeTest, FailingAnyCallOfARemovalLeavesTheAddOnOrNothingOfIt) {
  auto prepare = [&] {
    PrepareOld("1.0");
    test::WriteBytes(sandbox.host() / "engadget.xml", kListWithDummy);
  };
  prepare();
  const auto before = HostNow();
  std::vector<std::string> kept;
  std::string detail;
  test::FailingDisk counting;
  ASSERT_TRUE(Remove(counting, &kept, &detail)) << detail;
  const auto after = HostNow();
  EXPECT_EQ(test::ReadBytes(sandbox.host() / "engadget.xml"), test::kClockList);
  EXPECT_FALSE(fs::exists(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml"));
  std::map<std::string, std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(gadget())) {
    left[fs::relative(e.path(), gadget()).generic_string()] = test::ReadBytes(e.path());
  }
  EXPECT_EQ(left, (std::map<std::string, std::string>{{"changed.txt", "changed by the user"},
                                                      {"mine.txt", "made by the user"},
                                                      {"settings.ini", "mine"}}));
  EXPECT_EQ(kept, (std::vector<std::string>{settings.destinationRoot + "dummygadget\\changed.txt",
                                            settings.destinationRoot + "dummygadget\\settings.ini"}));

  const int calls = counting.calls();
  ASSERT_GT(calls, 20);
  FailEveryCall(calls, prepare,
                [&](platform::Disk& through, std::string* detail) {
                  std::vector<std::string> keptNow;
                  return Remove(through, &keptNow, detail);
                },
                before, after);
  RecordProperty("calls", calls);
}

}  // namespace
}  // namespace tovik

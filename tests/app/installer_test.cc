/*
 * Runs whole installations of a small add-on, from an archive held in a fake resource, into a
 * sandbox folder on the real disk. The fixture prepares the archive and the settings; a test then
 * changes the host folder, the settings or the scripted answers, calls Install and compares the
 * files, the list engadget.xml, the message boxes or the saved record with what it expects. Both
 * kinds of add-on are covered: a gadget is entered into the list and asks before overwriting, a
 * screen saver does neither. The failing cases check that the list keeps its bytes, or is not
 * created.
 */
#include "app/installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "app/texts.h"
#include "package/addon_version.h"
#include "package/install_record.h"
#include "platform/crc32.h"
#include "tests/app/fakes.h"
#include "tests/app/sandbox.h"
#include "ui/dialog_front_end.h"

namespace tovik {
namespace {

using test::FakeResources;
using test::kClockList;
using test::MakeArchive;
using test::Sandbox;
using test::ScriptedView;
namespace fs = std::filesystem;

class InstallerTest : public ::testing::Test {
 protected:
  // An archive entry whose name ends in a backslash stands for a folder and carries no bytes. The
  // resource number 151 must match the one that Install asks for.
  InstallerTest() {
    resources.Add("BIN", 151, 1041,
                  MakeArchive({{"dummygadget\\", ""},
                               {"dummygadget\\gadget.xml", "<gadget/>"},
                               {"dummygadget\\movie.swf", "CWS\x0a"}}));
    UseKind("GADGET");
  }

  // Replaces the settings as a whole, so a guid, version or settings pattern assigned earlier is
  // lost; call it before setting those.
  void UseKind(const std::string& kind) {
    settings = test::SettingsFor(sandbox.host().string(), kind, "Dummy", "dummygadget", "dummy");
  }

  // Each call builds a new installer and front end, so one installation can affect the next only
  // through the sandbox, the settings, the resources and the view. The check for an empty
  // temporary folder runs after failed installations as well.
  bool Install() {
    test::FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    platform::RealDisk disk;
    Installer installer(settings, resources, ui, disk);
    bool ok = installer.InstallFromResource(151);
    EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "the temporary file is always deleted";
    return ok;
  }

  fs::path list() const { return sandbox.host() / "engadget.xml"; }

  Sandbox sandbox;
  FakeResources resources;
  InstallSettings settings;
  ScriptedView view;
};

TEST_F(InstallerTest, GadgetIsExtractedAndEnteredIntoTheList) {
  ASSERT_TRUE(Install());
  EXPECT_EQ(test::ReadBytes(sandbox.host() / "gadget/dummygadget/gadget.xml"), "<gadget/>");
  // The four bytes are three letters and a line feed; written in text mode on Windows, the line
  // feed would become two bytes and the size 5.
  EXPECT_EQ(fs::file_size(sandbox.host() / "gadget/dummygadget/movie.swf"), 4u);
  EXPECT_EQ(test::ReadBytes(list()),
            "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">dummy</EnableGadget></EnableGadgets>");
  EXPECT_TRUE(view.boxes.empty());
}

// The new entry goes in front of the old one, and clock keeps its isOpen="0".
TEST_F(InstallerTest, ExistingListKeepsItsEntries) {
  test::WriteBytes(list(), kClockList);
  ASSERT_TRUE(Install());
  EXPECT_EQ(test::ReadBytes(list()),
            "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">dummy</EnableGadget>"
            "<EnableGadget isOpen=\"0\" basename=\"gadget\">clock</EnableGadget></EnableGadgets>");
}

TEST_F(InstallerTest, ExistingFolderOrFileAsksBeforeOverwriting) {
  for (bool asFile : {false, true}) {
    for (MessageBoxResult answer : {MessageBoxResult::No, MessageBoxResult::Yes}) {
      // All four rounds share one sandbox, so what the last round installed, list included, must
      // go first.
      fs::remove_all(sandbox.host() / "gadget");
      fs::remove(list());
      fs::create_directories(sandbox.host() / "gadget");
      if (asFile) {
        test::WriteBytes(sandbox.host() / "gadget/dummygadget", "x");
      } else {
        fs::create_directories(sandbox.host() / "gadget/dummygadget");
        test::WriteBytes(sandbox.host() / "gadget/dummygadget/gadget.xml", "old");
        // The archive has no mine.txt, so its survival shows that overwriting merges into the
        // folder and does not replace it.
        test::WriteBytes(sandbox.host() / "gadget/dummygadget/mine.txt", "kept");
      }
      view.boxes.clear();
      view.answers = {answer};
      bool ok = Install();
      ASSERT_EQ(view.boxes.size(), 1u);
      EXPECT_EQ(view.boxes[0].text, std::string("dummygadget") + texts::kFolderExistsQuestion);
      EXPECT_EQ(view.boxes[0].caption, std::string("Dummy") + texts::kInstallationOf);
      EXPECT_EQ(view.boxes[0].buttons, MessageBoxButtons::YesNo);
      EXPECT_EQ(view.boxes[0].icon, MessageBoxIcon::Question);
      if (answer == MessageBoxResult::No) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(fs::exists(list())) << "a declined overwrite leaves the list alone";
      } else if (asFile) {
        EXPECT_FALSE(ok) << "a file in the folder's place makes the extraction fail";
      } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(test::ReadBytes(sandbox.host() / "gadget/dummygadget/gadget.xml"), "<gadget/>");
        EXPECT_EQ(test::ReadBytes(sandbox.host() / "gadget/dummygadget/mine.txt"), "kept");
      }
    }
  }
}

TEST_F(InstallerTest, ScreenSaverNeedsItsFolderAndLeavesTheListAlone) {
  UseKind("SS");
  test::WriteBytes(list(), kClockList);
  EXPECT_FALSE(Install()) << "the screen-saver folder is not created";
  // Making the add-on's own folder as well, not just ss, sets up the case in which a gadget would
  // ask about overwriting.
  fs::create_directories(sandbox.host() / "ss/dummygadget");
  ASSERT_TRUE(Install());
  EXPECT_TRUE(view.boxes.empty()) << "no overwrite question for a screen saver";
  EXPECT_TRUE(fs::exists(sandbox.host() / "ss/dummygadget/movie.swf"));
  EXPECT_EQ(test::ReadBytes(list()), kClockList);
}

// The record of an installation names the add-on, and lists exactly the
// archive's files, with their sizes and the CRC-32 of their bytes (a file
// larger than a copy's buffer among them), and the folders it made; for a
// screen saver too.
TEST_F(InstallerTest, TheRecordListsExactlyTheFilesAsWritten) {
  std::string big(200003, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 1792 + 1 = 1793, stored as 1, where i * 7 alone would give 0 again. A block written twice
  // or out of place therefore changes the CRC-32.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  // Names are relative to the add-on's folder and keep the archive's backslash, as the record has
  // them.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"gadget.xml", "<gadget/>"}, {"empty.txt", ""}, {"sub\\big.bin", big}};
  resources.resources.clear();
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", files[0].second},
                             {"dummygadget\\empty.txt", files[1].second},
                             {"dummygadget\\sub\\", ""},
                             {"dummygadget\\sub\\big.bin", files[2].second}}));
  for (AddonKind kind : {AddonKind::Gadget, AddonKind::ScreenSaver}) {
    const bool gadget = kind == AddonKind::Gadget;
    SCOPED_TRACE(gadget ? "gadget" : "screen saver");
    UseKind(gadget ? "GADGET" : "SS");
    settings.guid = "{0C6F3A6E-1D2B-4E5F-8A9B-0C1D2E3F4A5B}";
    // The screen saver's descriptor names a version and settings files.
    if (!gadget) {
      settings.version = ParseAddonVersion("1.02");
      settings.userFiles = {"settings.ini", "skins/*.xml"};
    }
    // Only the parent folder is made here; with ss/dummygadget already there, madeAddonFolder
    // could not be expected to be true.
    fs::create_directories(sandbox.host() / "ss");
    ASSERT_TRUE(Install());

    platform::RealDisk disk;
    InstallRecord record;
    std::string why;
    platform::FileProblem problem = platform::FileProblem::Other;
    ASSERT_EQ(
        LoadInstallRecord(disk, settings.hostFolder, kind, "dummygadget", &record, &why, &problem),
        RecordLookup::Found)
        << why;
    EXPECT_EQ(record.guid, settings.guid);
    // The version is recorded in its parsed form, so "1.02" comes back as "1.2"; the gadget's
    // settings name none.
    EXPECT_EQ(record.version, gadget ? std::nullopt : std::optional<std::string>("1.2"));
    EXPECT_EQ(record.settingsPatterns, settings.userFiles);
    EXPECT_TRUE(record.madeAddonFolder);
    EXPECT_EQ(record.folders, std::vector<std::string>{"sub"});
    std::vector<std::tuple<std::string, uint64_t, uint32_t>> listed, expected;
    for (const RecordedFile& file : record.files)
      listed.emplace_back(file.name, file.size, file.crc32);
    for (const auto& [name, bytes] : files) {
      expected.emplace_back(name, bytes.size(), platform::Crc32(bytes.data(), bytes.size()));
    }
    // Both sides are sorted because the order of files in the record is not part of what is
    // checked.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    // Installed again over itself, the add-on's folder and its sub-folder
    // were there, but the first installation made them: the record keeps
    // that, so that a removal takes them away.
    view.answers = {MessageBoxResult::Yes};
    ASSERT_TRUE(Install());
    ASSERT_EQ(
        LoadInstallRecord(disk, settings.hostFolder, kind, "dummygadget", &record, &why, &problem),
        RecordLookup::Found)
        << why;
    EXPECT_TRUE(record.madeAddonFolder);
    EXPECT_EQ(record.folders, std::vector<std::string>{"sub"});
    // Still three: the second installation's record takes the place of the first and does not add
    // to it.
    EXPECT_EQ(record.files.size(), files.size());
  }
}

TEST_F(InstallerTest, DamagedArchiveFailsBeforeAnythingElse) {
  resources.resources.clear();
  resources.Add("BIN", 151, 1041, "AP\0\0garbage");
  // With the folder there, an intact archive would bring up the overwrite question; no box shows
  // that the archive is refused before the user is asked.
  fs::create_directories(sandbox.host() / "gadget/dummygadget");
  test::WriteBytes(list(), kClockList);
  EXPECT_FALSE(Install());
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(test::ReadBytes(list()), kClockList);
  resources.resources.clear();
  EXPECT_FALSE(Install()) << "no archive resource at all";
}

TEST_F(InstallerTest, DamagedListStopsTheInstallationAndIsKept) {
  // The text breaks off inside an open element. Starting a fresh list in its place would lose
  // whatever entries the user could still rescue, so its bytes must stay.
  const std::string damaged = "<EnableGadgets><EnableGadget>half";
  test::WriteBytes(list(), damaged);
  EXPECT_FALSE(Install());
  EXPECT_EQ(test::ReadBytes(list()), damaged);
  EXPECT_FALSE(fs::exists(sandbox.host() / "gadget/dummygadget")) << "nothing extracted";
}

}  // namespace
}  // namespace tovik

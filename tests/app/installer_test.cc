#include "app/installer.h"

#include <gtest/gtest.h>

#include "app/texts.h"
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
  InstallerTest() {
    resources.Add("BIN", 151, 1041,
                  MakeArchive({{"dummygadget\\", ""},
                               {"dummygadget\\gadget.xml", "<gadget/>"},
                               {"dummygadget\\movie.swf", "CWS\x0a"}}));
    UseKind("GADGET");
  }

  void UseKind(const std::string& kind) {
    settings = test::SettingsFor(sandbox.host().string(), kind, "Dummy", "dummygadget", "dummy");
  }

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
  EXPECT_EQ(fs::file_size(sandbox.host() / "gadget/dummygadget/movie.swf"), 4u);
  EXPECT_EQ(test::ReadBytes(list()),
            "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets>"
            "<EnableGadget isOpen=\"1\" basename=\"gadget\">dummy</EnableGadget></EnableGadgets>");
  EXPECT_TRUE(view.boxes.empty());
}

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
      fs::remove_all(sandbox.host() / "gadget");
      fs::remove(list());
      fs::create_directories(sandbox.host() / "gadget");
      if (asFile) {
        test::WriteBytes(sandbox.host() / "gadget/dummygadget", "x");
      } else {
        fs::create_directories(sandbox.host() / "gadget/dummygadget");
        test::WriteBytes(sandbox.host() / "gadget/dummygadget/gadget.xml", "old");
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
  fs::create_directories(sandbox.host() / "ss/dummygadget");
  ASSERT_TRUE(Install());
  EXPECT_TRUE(view.boxes.empty()) << "no overwrite question for a screen saver";
  EXPECT_TRUE(fs::exists(sandbox.host() / "ss/dummygadget/movie.swf"));
  EXPECT_EQ(test::ReadBytes(list()), kClockList);
}

TEST_F(InstallerTest, DamagedArchiveFailsBeforeAnythingElse) {
  resources.resources.clear();
  resources.Add("BIN", 151, 1041, "AP\0\0garbage");
  fs::create_directories(sandbox.host() / "gadget/dummygadget");
  test::WriteBytes(list(), kClockList);
  EXPECT_FALSE(Install());
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(test::ReadBytes(list()), kClockList);
  resources.resources.clear();
  EXPECT_FALSE(Install()) << "no archive resource at all";
}

TEST_F(InstallerTest, DamagedListStopsTheInstallationAndIsKept) {
  const std::string damaged = "<EnableGadgets><EnableGadget>half";
  test::WriteBytes(list(), damaged);
  EXPECT_FALSE(Install());
  EXPECT_EQ(test::ReadBytes(list()), damaged);
  EXPECT_FALSE(fs::exists(sandbox.host() / "gadget/dummygadget")) << "nothing extracted";
}

}  // namespace
}  // namespace tovik

// The table of hostile archives (tests/hostile/hostile_archives.h) carried by
// an installer: each installation ends as the table says; a refused one
// leaves the host folder as it was, and nothing outside the host folder ever
// changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <system_error>

#include "app/installer.h"
#include "tests/hostile/hostile_archives.h"
#include "tests/app/fakes.h"
#include "tests/app/sandbox.h"
#include "tests/support/utf8_path.h"
#include "ui/dialog_front_end.h"

namespace tovik::hostile {

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.label; }

namespace {

using tovik::test::FakeProcesses;
using tovik::test::FakeResources;
using tovik::test::Sandbox;
using tovik::test::ScriptedView;

// Every item below root: its kind, and a file's bytes or a link's target.
std::map<std::string, std::string> Items(const fs::path& root) {
  std::map<std::string, std::string> items;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      items[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      items[name] = "folder";
    } else {
      items[name] = "file " + test::ReadBytes(it->path());
    }
  }
  return items;
}

// Whether this system lets the test make symbolic links in folder (Windows
// gives the right to few users).
bool CanMakeLinks(const fs::path& folder) {
  std::error_code failed, ignored;
  fs::create_symlink("target", folder / "probe", failed);
  fs::remove(folder / "probe", ignored);
  return !failed;
}

class HostileInstall : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInstall, EndsAsTheTableSaysAndChangesNothingOutside) {
  const HostileCase& c = GetParam();
  Sandbox sandbox;
  fs::path outside = sandbox.root / "outside";
  fs::path gadgets = sandbox.host() / "gadget";
  MakeOutside(outside);
  fs::create_directories(gadgets);
  test::WriteBytes(sandbox.host() / "engadget.xml",
                   "<?xml version=\"1.0\" ?><EnableGadgets></EnableGadgets>");
  if (c.plant) {
    // Where the system lets no one make symbolic links, the cases that plant
    // them cannot be set up.
    try {
      c.plant(gadgets, outside);
    } catch (const fs::filesystem_error& e) {
      if (CanMakeLinks(sandbox.root)) throw;
      GTEST_SKIP() << "no symbolic links here: " << e.what();
    }
  }
  auto outsideBefore = Items(outside);
  auto hostBefore = Items(sandbox.host());

  InstallSettings settings =
      tovik::test::SettingsFor(sandbox.host().string(), "GADGET", "Hostile", "G", "hostile");
  FakeResources resources;
  resources.Add("BIN", kArchiveResource, 1041, c.archive);
  ScriptedView view;
  view.answers = {MessageBoxResult::Yes};
  FakeProcesses processes;
  DialogFrontEnd ui(view, processes);
  platform::RealDisk disk;
  Installer installer(settings, resources, ui, disk);
  std::string detail;
  bool installed = installer.InstallFromResource(kArchiveResource, &detail);

  EXPECT_EQ(installed, c.outcome == Outcome::Extracted) << detail;
  EXPECT_EQ(Items(outside), outsideBefore);
  if (installed) {
    for (const std::string& item : c.landed) {
      EXPECT_TRUE(fs::exists(gadgets / tovik::test::Utf8Path(item))) << item;
    }
  } else {
    EXPECT_EQ(Items(sandbox.host()), hostBefore) << "the failed installation is undone";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInstall, ::testing::ValuesIn(HostileArchives()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tovik::hostile

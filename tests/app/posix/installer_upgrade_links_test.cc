// Links where the record names a file or a folder: an upgrade and a removal
// neither follow them nor take them for the installation's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/installer_upgrade_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::InstallerUpgradeTest;

// Fault guarded: a recorded file replaced by a link to a file with the very
// bytes recorded would be taken as unchanged, and a recorded folder
// replaced by a link would lead outside the add-on's folder.
TEST_F(InstallerUpgradeTest, LinksAtRecordedNamesAreNeitherFollowedNorRemoved) {
  const fs::path outside = sandbox.root / "outside";
  for (bool removal : {false, true}) {
    SCOPED_TRACE(removal ? "removal" : "upgrade");
    PrepareOld("1.0");
    fs::remove_all(outside);
    fs::create_directories(outside / "old");
    test::WriteBytes(outside / "dropped.txt", "dropped");
    test::WriteBytes(outside / "old" / "f.txt", "in a dropped folder");
    fs::remove(gadget() / "dropped.txt");
    fs::create_symlink(outside / "dropped.txt", gadget() / "dropped.txt");
    fs::remove_all(gadget() / "old");
    fs::create_directory_symlink(outside / "old", gadget() / "old");

    std::string detail;
    std::vector<std::string> kept;
    ASSERT_TRUE(removal ? Remove(disk, &kept, &detail) : Install(&detail)) << detail;
    EXPECT_TRUE(fs::is_symlink(gadget() / "dropped.txt"));
    EXPECT_TRUE(fs::is_symlink(gadget() / "old"));
    EXPECT_EQ(test::ReadBytes(outside / "dropped.txt"), "dropped");
    EXPECT_EQ(test::ReadBytes(outside / "old" / "f.txt"), "in a dropped folder");
  }
}

}  // namespace
}  // namespace tovik

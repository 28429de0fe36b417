// The backing file meets permissions and links: things of POSIX.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/xml/backing_file_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::Recorder;
using test::TestFolder;
using test::WriteBytes;

TEST(BackingFile, SaveKeepsTheFilesPermissions) {
  TestFolder folder{"store"};
  // The old content is far longer than the four bytes saved over it, and 0640 differs from the
  // 0644 a new file gets under the common umask 022, so a replacement that didn't copy the mode
  // would show.
  WriteBytes(folder.Native("f.xml"), std::string(5000, 'x'));
  fs::permissions(folder.Native("f.xml"), fs::perms(0640));
  Recorder object;
  object.text = "<r/>";
  ASSERT_TRUE(object.SaveToFile(folder.Program("f.xml")));
  EXPECT_EQ(fs::status(folder.Native("f.xml")).permissions(), fs::perms(0640));
}

TEST(BackingFile, SaveThroughALinkChangesTheFileAndKeepsTheLink) {
  TestFolder folder{"store"};
  WriteBytes(folder.Native("real.xml"), "old");
  // The target is relative, so it resolves against the link's own folder and not the working
  // directory.
  fs::create_symlink("real.xml", folder.Native("link.xml"));
  Recorder object;
  object.text = "new";
  ASSERT_TRUE(object.SaveToFile(folder.Program("link.xml")));
  EXPECT_TRUE(fs::is_symlink(folder.Native("link.xml")));
  EXPECT_EQ(ReadBytes(folder.Native("real.xml")), "new");
  // The whole listing is compared, so a leftover temporary file would fail here too.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.xml", "real.xml"}));
}

TEST(BackingFile, SaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
  TestFolder folder{"store"};
  WriteBytes(folder.Native("f.xml"), "the old list");
  // Without write permission on the folder no entry can be created, renamed or removed, though
  // f.xml itself keeps its mode.
  fs::permissions(folder.path(), fs::perms(0555));
  // Root ignores permission bits, so an actual write tells whether the folder refuses this user.
  WriteBytes(folder.Native("probe"), "");
  if (fs::exists(folder.Native("probe"))) {
    GTEST_SKIP() << "this user may write into read-only folders";
  }
  Recorder object;
  object.text = "the new list";
  EXPECT_FALSE(object.SaveToFile(folder.Program("f.xml")));
  EXPECT_EQ(ReadBytes(folder.Native("f.xml")), "the old list");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.xml"});
}

}  // namespace
}  // namespace tovik

// Extraction meets links: a thing of POSIX (symbolic links without
// privileges).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/package/extract_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::ExtractSafetyTest;
using test::ProgramFolder;
using test::ReadBytes;
using test::WriteBytes;

// The link stands where the archive's own top folder would go. Checking the problem code tells a
// refused link from any other failure, and the empty outside folder shows that neither entry got
// through before the refusal.
TEST_F(ExtractSafetyTest, ExtractionDoesNotWriteThroughALinkedFolder) {
  fs::create_directory_symlink(outside(), dest() / "G");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "evil").Build()));
  ExtractFailure failure;
  EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), nullptr, &failure));
  EXPECT_EQ(failure.problem, platform::FileProblem::LinkInTheWay);
  EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(ExtractSafetyTest, ExtractionDoesNotWriteThroughALinkedFolderDeeperDown) {
  fs::create_directories(dest() / "G");
  fs::create_directory_symlink(outside(), dest() / "G" / "sub");
  // No folder entry for the link: the walk to the file's folder meets it.
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\sub\\x.txt", "evil").Build()));
  // This form of ExtractAll reports text instead of a problem code. The text carries the entry's
  // name with the archive's backslashes, not the path on disk.
  std::string failure;
  EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), &failure));
  EXPECT_EQ(failure, "a link is in the way: G\\sub\\x.txt");
  EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(ExtractSafetyTest, ExtractionDoesNotWriteThroughALinkedFile) {
  // The two cases fail differently if the link were followed: an existing target would be
  // overwritten, a missing one would be created.
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to an existing file");
    // Both rounds share the destination, so the link of the first has to go before the second
    // makes its own. remove_all deletes a link itself, not what it points to.
    fs::remove_all(dest() / "G");
    fs::remove_all(outside());
    fs::create_directories(outside());
    fs::create_directories(dest() / "G");
    fs::path target = outside() / "victim.txt";
    if (!dangling) WriteBytes(target, "mine");
    fs::create_symlink(target, dest() / "G" / "x.txt");
    ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "evil").Build()));
    ExtractFailure failure;
    EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), nullptr, &failure));
    EXPECT_EQ(failure.problem, platform::FileProblem::LinkInTheWay);
    // The target is looked up by its own path, so a file created through the dangling link would
    // show here.
    EXPECT_EQ(fs::exists(target), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadBytes(target), "mine");
    }
    // The refusal must not replace the link by a regular file either. The link is then the single
    // item that the snapshot of G may hold.
    EXPECT_TRUE(fs::is_symlink(dest() / "G" / "x.txt"));
    EXPECT_EQ(Snapshot(dest() / "G").size(), 1u) << "no temporary file is left";
  }
}

TEST_F(ExtractSafetyTest, TheDestinationItselfMayBeReachedThroughALink) {
  // The user's own choice of folder, not something found below it.
  fs::create_directory_symlink(dest(), temp_.path() / "via");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "1").Build()));
  // Only the last component of the destination is a link here, and the file has to arrive in the
  // folder behind it.
  ASSERT_TRUE(archive_.ExtractAll(disk_, ProgramFolder(temp_.path()) + "\\via"));
  EXPECT_EQ(ReadBytes(dest() / "G" / "x.txt"), "1");
}

}  // namespace
}  // namespace tovik

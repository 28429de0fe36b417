// Extraction never leaves its destination through links found there.
// (Links: posix/.)
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/package/extract_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::ExtractSafetyTest;
using test::ReadBytes;
using test::WriteBytes;

// Both names share one file's data, so writing into the existing G\x.txt in place would change
// victim.txt too. The two differing reads at the end show that the name inside got a file of its
// own.
TEST_F(ExtractSafetyTest, ExtractionLeavesAHardLinkedFileElsewhereAsItWas) {
  fs::create_directories(dest() / "G");
  WriteBytes(outside() / "victim.txt", "mine");
  fs::create_hard_link(outside() / "victim.txt", dest() / "G" / "x.txt");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "new").Build()));
  ASSERT_TRUE(archive_.ExtractAll(disk_, Destination()));
  EXPECT_EQ(ReadBytes(dest() / "G" / "x.txt"), "new");
  EXPECT_EQ(ReadBytes(outside() / "victim.txt"), "mine");
}

}  // namespace
}  // namespace tovik

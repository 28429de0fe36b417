#include "package/pack_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "package/pack_archive.h"
#include "platform/fs_path.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

TEST(SystemTimeFromUnix, GivesTheUtcCalendarTimeTheArchiveStores) {
  struct Case {
    int64_t seconds;
    int32_t nanoseconds;
    SystemTime expected;  // year, month, day of week, day, hour, minute, second, ms
  };
  const Case cases[] = {
      {0, 0, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {-1, 999999999, {1969, 12, 3, 31, 23, 59, 59, 999}},
      {951782400, 0, {2000, 2, 2, 29, 0, 0, 0, 0}},  // a leap day of a century year
      {1700000000, 123456789, {2023, 11, 2, 14, 22, 13, 20, 123}},
      {253402300799, 0, {9999, 12, 5, 31, 23, 59, 59, 0}},
      {-62167219200, 0, {0, 1, 6, 1, 0, 0, 0, 0}},  // the first day of the year 0
      // Outside the years the calendar counts: the nearest end.
      {-62167219201, 500000000, {0, 1, 6, 1, 0, 0, 0, 0}},
      {INT64_MIN, 0, {0, 1, 6, 1, 0, 0, 0, 0}},
      {INT64_MAX, 0, {32767, 12, 0, 31, 23, 59, 59, 999}},
      // Nanoseconds outside a second are clamped.
      {0, -5, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {0, 2000000000, {1970, 1, 4, 1, 0, 0, 0, 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    SystemTime t = SystemTimeFromUnix(c.seconds, c.nanoseconds);
    const SystemTime& e = c.expected;
    EXPECT_EQ(t.year, e.year);
    EXPECT_EQ(t.month, e.month);
    EXPECT_EQ(t.dayOfWeek, e.dayOfWeek);
    EXPECT_EQ(t.day, e.day);
    EXPECT_EQ(t.hour, e.hour);
    EXPECT_EQ(t.minute, e.minute);
    EXPECT_EQ(t.second, e.second);
    EXPECT_EQ(t.milliseconds, e.milliseconds);
  }
}

// A file that grew or shrank since it was added is refused with one line,
// and no archive, nor any file of the writer's, is left.
TEST(PackWriter, AFileThatChangedItsSizeSinceItWasAddedLeavesNoArchive) {
  test::TestFolder folder{"package"};
  test::WriteBytes(folder.path() / "data", "12345");
  const std::string source = platform::ProgramPath((folder.path() / "data").string());
  const std::string archive = platform::ProgramPath((folder.path() / "out.pack").string());
  for (uint64_t declared : {uint64_t{4}, uint64_t{6}}) {
    SCOPED_TRACE(declared);
    PackWriter writer;
    writer.AddFolder("G", {}, {});
    writer.AddFile("G\\data", source, declared, {}, {});
    std::string error;
    EXPECT_FALSE(writer.Write(archive, &error));
    EXPECT_EQ(error, (folder.path() / "data").string() + ": changed while it was packed");
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
      left.push_back(item.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"data"});
  }
}

// The top entry bears the folder's own name as the file system stores it,
// whichever form of its path the author typed (and on a file system that
// ignores letter case, in whichever case); the folders above it may be named
// in any language, but the name itself must fit the local code page.
TEST(PackWriter, AddFolderTreeNamesTheTopEntryAsTheFolderIsStored) {
  namespace fs = std::filesystem;
  test::TestFolder folder{"package"};
  const fs::path above = folder.path() / u8"caf\u00E9 \U0001F600 \u0414\u043E\u043C";
  fs::create_directories(above / "MyGadget" / "img");
  test::WriteBytes(above / "MyGadget" / "img" / "a.png", "png");
  std::vector<fs::path> forms = {above / "MyGadget", above / "MyGadget" / "",
                                 above / "MyGadget" / ".", above / "MyGadget" / "img" / ".."};
  if (fs::exists(above / "MYGADGET")) forms.push_back(above / "mygadget" / "IMG" / "..");
  const std::string archive = platform::ProgramPath(platform::NativeOf(above / "out.pack"));
  for (const fs::path& form : forms) {
    SCOPED_TRACE(platform::NativeOf(form));
    PackWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddFolderTree(platform::NativeOf(form), &error)) << error;
    ASSERT_TRUE(writer.Write(archive, &error)) << error;
    PackArchive read;
    read.SetPath(archive);
    ASSERT_TRUE(read.ReadIndex());
    std::vector<std::string> names;
    for (const auto& entry : read.entries()) names.push_back(entry->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"MyGadget", "MyGadget\\img", "MyGadget\\img\\a.png"}));
  }
  PackWriter writer;
  std::string error;
  EXPECT_FALSE(writer.AddFolderTree(platform::NativeOf(above), &error));
  EXPECT_EQ(error, platform::NativeOf(above) + ": the folder's name \"" +
                       platform::NativeOf(above.filename()) +
                       "\" cannot be written in the local code page");
}

// A refused name is shown in its folder with the platform's own separator,
// as the author's file manager shows it.
TEST(PackWriter, ARefusedNameWasShownWithASlashOnWindows) {
  namespace fs = std::filesystem;
  test::TestFolder folder{"package"};
  fs::create_directories(folder.path() / "G" / "img");
  test::WriteBytes(folder.path() / "G" / "img" / u8"caf\u00E9.png", "png");
  const std::string top = platform::NativeOf(folder.path() / "G");
  PackWriter writer;
  std::string error;
  EXPECT_FALSE(writer.AddFolderTree(top, &error));
  EXPECT_EQ(error, platform::NativePath(platform::ProgramPath(top) + "\\img\\") +
                       "caf\xC3\xA9.png: the name cannot be written in the local code page");
}

}  // namespace
}  // namespace tovik

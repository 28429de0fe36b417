#include "package/pack_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "platform/fs_path.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;

std::array<uint16_t, 8> Fields(const SystemTime& t) {
  return {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
}

// Packs folder as "G" with stamp (the writer's own when not given); the
// archive's bytes, or the error.
std::string PackBytes(const fs::path& folder, const std::optional<SystemTime>& stamp = {}) {
  PackWriter writer;
  if (stamp) writer.SetTreeStamp(*stamp);
  std::string error;
  const fs::path archive = folder.parent_path() / "out.pack";
  if (!writer.AddTree(platform::ProgramPath(folder.string()), "G", &error) ||
      !writer.Write(platform::ProgramPath(archive.string()), &error)) {
    return "error: " + error;
  }
  std::string bytes = test::ReadBytes(archive);
  fs::remove(archive);
  return bytes;
}

std::vector<std::shared_ptr<PackFile>> EntriesOf(const fs::path& archive) {
  PackArchive reader;
  reader.SetPath(platform::ProgramPath(archive.string()));
  EXPECT_TRUE(reader.ReadIndex());
  return reader.entries();
}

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

// The files' own times went into the archive, so a copy of the folder (which
// gets new times) packed into other bytes on another system.
TEST(PackWriter, StampsEveryEntryWithTheTreeStampNotTheFilesTimes) {
  test::TestFolder folder{"package"};
  const fs::path g = folder.path() / "G";
  fs::create_directories(g / "sub");
  test::WriteBytes(g / "a.txt", "a");
  test::WriteBytes(g / "sub" / "b.txt", "bb");
  const std::string before = PackBytes(g);
  ASSERT_EQ(before.substr(0, 2), "AP") << before;
  // Folders' times are left alone: Windows lets no folder's time be set
  // through the C++ library.
  for (const fs::path& item : {g / "a.txt", g / "sub" / "b.txt"}) {
    fs::last_write_time(item, fs::last_write_time(item) - std::chrono::hours(24 * 400));
  }
  EXPECT_EQ(PackBytes(g), before);

  const SystemTime given = SystemTimeFromUnix(1700000000, 0);
  for (const auto& [stamp, expected] : {std::pair{std::optional<SystemTime>{}, kPackFixedStamp},
                                        std::pair{std::optional{given}, given}}) {
    test::WriteBytes(folder.path() / "g.pack", PackBytes(g, stamp));
    const auto entries = EntriesOf(folder.path() / "g.pack");
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& entry : entries) {
      SCOPED_TRACE(entry->name);
      EXPECT_EQ(Fields(entry->firstTime), Fields(expected));
      EXPECT_EQ(Fields(entry->secondTime), Fields(expected));
    }
  }
  EXPECT_EQ(Fields(kPackFixedStamp), Fields(SystemTimeFromUnix(315532800, 0)));  // 1980-01-01
}

// The kernel copied a large file from an offset off a page boundary 1.7
// times as slowly: a file of 64 KiB or more begins on a 4 KiB boundary of
// the archive, zero bytes before it; smaller files follow each other with no
// gap, so that an add-on of many small files costs nothing in size. The
// checker takes the gaps, and the archive reads back as it was packed.
TEST(PackWriter, StartsLargeFilesOnAPageBoundaryAndPacksSmallOnesDensely) {
  test::TestFolder folder{"package"};
  const fs::path g = folder.path() / "G";
  fs::create_directories(g / "sub");
  const std::map<std::string, size_t> sizes = {
      {"G\\a", 100},           {"G\\b", 64 * 1024 - 1},       {"G\\c", 64 * 1024},
      {"G\\d", 3},             {"G\\e", 200 * 1024 + 1},      {"G\\sub\\f", 1024 * 1024 + 5},
      {"G\\sub\\g", 4096 - 7}, {"G\\sub\\h", 64 * 1024 + 4096}};
  std::map<std::string, std::string> contents;
  for (const auto& [name, size] : sizes) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + name.size()) % 26);
    std::string relative = name.substr(2);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    test::WriteBytes(g / relative, data);
    contents[name] = std::move(data);
  }
  const std::string bytes = PackBytes(g);
  ASSERT_EQ(bytes.substr(0, 2), "AP") << bytes;
  EXPECT_EQ(PackBytes(g), bytes);
  const fs::path archive = folder.path() / "g.pack";
  test::WriteBytes(archive, bytes);
  EXPECT_EQ(CheckPackArchive(platform::ProgramPath(archive.string())), std::vector<std::string>{});

  const auto entries = EntriesOf(archive);
  ASSERT_EQ(entries.size(), 10u);
  uint64_t end = 20;
  for (const auto& entry : entries) end += 48 + entry->nameLength;
  size_t large = 0;
  for (const auto& entry : entries) {
    if (entry->IsFolder()) continue;
    SCOPED_TRACE(entry->name);
    ASSERT_EQ(entry->dataSize, sizes.at(entry->name));
    if (entry->dataSize >= 64 * 1024) {
      ++large;
      EXPECT_EQ(entry->dataOffset % 4096, 0u);
      EXPECT_LT(entry->dataOffset - end, 4096u);
      EXPECT_EQ(bytes.substr(end, entry->dataOffset - end), std::string(entry->dataOffset - end, '\0'));
    } else {
      EXPECT_EQ(entry->dataOffset, end);
    }
    EXPECT_EQ(bytes.substr(entry->dataOffset, entry->dataSize), contents.at(entry->name));
    end = entry->dataOffset + entry->dataSize;
  }
  EXPECT_EQ(large, 4u);
  EXPECT_EQ(end, bytes.size());
}

TEST(PackStampFromEnvironment, TakesSourceDateEpochOrTheFixedStampAndRefusesAnythingElse) {
  struct Case {
    std::optional<std::string> value;
    std::optional<SystemTime> expected;  // none: refused
  };
  const Case cases[] = {
      {std::nullopt, kPackFixedStamp},
      {"0", SystemTimeFromUnix(0, 0)},
      {"1700000000", SystemTimeFromUnix(1700000000, 0)},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"12a", std::nullopt},
      {"1e9", std::nullopt},
      {"99999999999999999999", std::nullopt},  // more than 64 bits hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    test::ScopedEnv env("SOURCE_DATE_EPOCH", c.value);
    SystemTime stamp;
    std::string error;
    EXPECT_EQ(PackStampFromEnvironment(&stamp, &error), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(Fields(stamp), Fields(*c.expected));
    } else {
      EXPECT_EQ(error, "SOURCE_DATE_EPOCH: \"" + *c.value +
                           "\" is not a number of seconds since 1970-01-01 UTC");
    }
  }
}

// The items of a folder went in the byte order of their UTF-8 names, which is
// not that of the names the archive stores: a full-width "Ａ" (82 60 in
// Shift_JIS, EF BC A1 in UTF-8) comes before "あ" (82 A0, E3 81 82) and
// "時" (8E 9E, E6 99 82) there.
TEST(PackWriter, PutsTheItemsOfAFolderInTheByteOrderOfTheirShiftJisNames) {
  test::TestFolder folder{"package"};
  const fs::path g = folder.path() / "G";
  // Written in neither order, so that no listing order can give the one asked.
  const std::vector<std::string> utf8 = {"\xE6\x99\x82", "a",           "\xEF\xBC\xA1", "B",
                                         "\xEF\xBD\xB1", "\xE3\x81\x82"};
  for (const std::string& name : utf8) fs::create_directories(g / platform::FsPath(name));
  test::WriteBytes(g / "B" / "x", "");
  test::WriteBytes(folder.path() / "g.pack", PackBytes(g));
  std::vector<std::string> names;
  for (const auto& entry : EntriesOf(folder.path() / "g.pack")) names.push_back(entry->name);
  EXPECT_EQ(names, (std::vector<std::string>{"G", "G\\B", "G\\B\\x", "G\\a",
                                             "G\\\x82\x60",  // Ａ
                                             "G\\\x82\xA0",  // あ
                                             "G\\\x8E\x9E",  // 時
                                             "G\\\xB1"}));   // ｱ, half-width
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

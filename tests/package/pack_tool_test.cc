// The archive checker and the packed sample (tovik-pack itself: posix/).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "pack_test_util.h"
#include "package/pack_archive.h"
#include "package/pack_check.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::ProgramFolder;
using test::Put32;
using test::ReadBytes;
using test::TestFolder;
using test::Tree;
using test::WriteBytes;

// Sound archives must give an empty report. The faulty ones after them are mostly made by patching
// bytes of a sound one, and each must be reported in the words expected for it.
TEST(CheckPackArchive, ReportsWhatTheReaderTakesOnTrust) {
  TestFolder temp{"package"};
  fs::path file = temp.path() / "a.pack";
  // Each call overwrites the same file and joins all problems into one text, so "" means none was
  // found and one search covers the whole report.
  auto problems = [&](const std::string& bytes) {
    WriteBytes(file, bytes);
    std::vector<std::string> found = CheckPackArchive(platform::ProgramPath(file.string()));
    std::string joined;
    for (const std::string& p : found) joined += p + "\n";
    return joined;
  };

  ArchiveBuilder good;
  good.Folder("top").File("top\\a", "aaaa").Folder("top\\sub").File("top\\sub\\b", "b");
  EXPECT_EQ(problems(good.Build()), "");
  // The data area may hold gaps (the padding before a large file) and large
  // files off any boundary (an older writer's dense archive).
  ArchiveBuilder large;
  large.Folder("top").File("top\\big", std::string(100 * 1024, 'x')).File("top\\c", "c");
  std::string gapped = large.Build();
  EXPECT_EQ(problems(gapped), "");
  // Counted from the end: the last byte is the "c" of the third entry, and the 100 KiB before it
  // are the big file.
  const size_t bigData = gapped.size() - 100 * 1024 - 1;
  gapped.insert(bigData, 300, '\0');
  // The gap lies behind the index, so the positions from EntryAt still hold, but both files have
  // moved. Their data offsets (at 40 in an entry) and the total size in the header must follow, or
  // the gap would be reported as a fault.
  Put32(&gapped, large.EntryAt(1) + 40, static_cast<uint32_t>(bigData + 300));
  Put32(&gapped, large.EntryAt(2) + 40, static_cast<uint32_t>(gapped.size() - 1));
  Put32(&gapped, 16, static_cast<uint32_t>(gapped.size()));
  EXPECT_EQ(problems(gapped), "");

  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  };
  std::string headerSize = good.Build();
  Put32(&headerSize, 4, 24);
  std::string total = good.Build();
  Put32(&total, 16, 9999);
  std::string beyond = good.Build();
  // Four bytes of data starting two before the end reach two past it.
  Put32(&beyond, good.EntryAt(1) + 40, static_cast<uint32_t>(beyond.size() - 2));
  std::string noZero = ArchiveBuilder().File("abc", "").Build();
  // The name follows the 20-byte header and the 48 fixed bytes of the entry, so "abc" fills 68 to
  // 70 and its closing 0 is at 71.
  noZero[20 + 48 + 3] = 'd';
  // Messages count entries from 1, EntryAt from 0. In the truncated case the header and "top" take
  // 20 + 48 + 4 = 72 bytes; the second entry would end at 126, so a cut at 100 leaves one
  // complete.
  const Case cases[] = {
      {"header size", headerSize, "header size is 24, not 20"},
      {"total size", total, "total size is 9999 but the file has"},
      {"data beyond the end", beyond, "entry 2 \"top\\a\": its data (4 bytes at"},
      {"truncated", good.Build().substr(0, 100),
       "the index is cut short: 4 entries announced, 1 complete"},
      {"duplicate", ArchiveBuilder().File("a.txt", "").File("A.TXT", "").Build(),
       "entry 2 \"A.TXT\": the same name as entry 1 \"a.txt\""},
      {"folder after contents", ArchiveBuilder().File("d\\f", "").Folder("d").Build(),
       "entry 1 \"d\\f\": its folder has no entry before it"},
      {"folder spelled differently", ArchiveBuilder().Folder("Dir").File("DIR\\f", "").Build(),
       "its folder is spelled differently in entry 1 \"Dir\""},
      {"leaving", ArchiveBuilder().File("..\\x", "").Build(), "the name leaves the destination"},
      {"empty name", ArchiveBuilder().Folder("").Build(), "the name is empty"},
      {"name without 0", noZero, "does not end with its only 0 byte"},
      {"magic", "XP" + good.Build().substr(2), "not a pack archive"},
      {"short header", "AP\x00\x00", "the header is cut short"},
  };
  for (const Case& c : cases) {
    std::string found = problems(c.bytes);
    EXPECT_NE(found.find(c.expected), std::string::npos) << c.what << ":\n" << found;
  }
}

TEST(SamplePackage, HoldsOneFolderWithTheGadgetAndItsMovie) {
  PackArchive archive;
  archive.SetPath(platform::ProgramPath(TOVIK_SAMPLE_PACK));
  ASSERT_TRUE(archive.ReadIndex());
  ASSERT_EQ(archive.entries().size(), 3u);
  EXPECT_EQ(archive.entries()[0]->nameLength, 15u);  // 14 characters and the 0
  // The index ends here: 20 + 3 * 48 + names of 15, 26 and 25 bytes with their zeros. The folder
  // has no data and shares its offset with the first file.
  EXPECT_EQ(archive.entries()[0]->dataOffset, 230u);
  EXPECT_EQ(archive.entries()[1]->name, "TovikMiniClock\\gadget.xml");
  EXPECT_EQ(archive.entries()[1]->dataOffset, 230u);
  EXPECT_TRUE(CheckPackArchive(archive.path()).empty());

  TestFolder temp{"package"};
  platform::RealDisk disk;
  ASSERT_TRUE(archive.ExtractAll(disk, ProgramFolder(temp.path())));
  fs::path source = fs::path(TOVIK_SAMPLE_DESCRIPTOR).parent_path() / "TovikMiniClock";
  EXPECT_EQ(Tree(temp.path() / "TovikMiniClock"), Tree(source));
  // The folder and its two files; anything extracted beside them would raise the count.
  EXPECT_EQ(Tree(temp.path()).size(), 3u);
  EXPECT_EQ(ReadBytes(temp.path() / "TovikMiniClock" / "movie.swf").substr(0, 3), "CWS");
}

}  // namespace
}  // namespace tovik

// The extractor and the authors' check judge an archive by one set of rules:
// the same hostile indexes fed to both get the same verdicts, and where the
// check is stricter (rules for authors only) it is never the looser one.
#include "package/pack_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pack_test_util.h"
#include "package/pack_archive.h"
#include "package/pack_check.h"
#include "platform/disk.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::ProgramFolder;
using test::Put32;
using test::TestFolder;
using test::WriteBytes;

// One archive and the verdicts it must get: whether the extractor takes it,
// and whether the check passes it.
struct Case {
  const char* what;
  std::string bytes;
  bool extracts;
  bool passes;
};

std::string WithField(std::string bytes, size_t at, uint32_t value) {
  Put32(&bytes, at, value);
  return bytes;
}

std::vector<Case> Cases() {
  ArchiveBuilder good;
  good.Folder("top").File("top\\a", "aaaa");
  const std::string fine = good.Build();
  const size_t file = good.EntryAt(1);
  auto named = [](const std::string& name) {
    ArchiveBuilder b;
    b.Folder("top").File(name, "x");
    return b.Build();
  };
  return {
      {"a well-formed archive", fine, true, true},
      {"a folder's name ending in its separator", ArchiveBuilder().Folder("top\\").Build(), true,
       true},
      // The rules that both apply.
      {"a name with \"..\"", named("top\\..\\..\\evil"), false, false},
      {"a name from the root", named("\\evil"), false, false},
      {"a name with a drive", named("C:evil"), false, false},
      {"a doubled separator", named("top\\\\a"), false, false},
      {"a device name of Windows", named("top\\CON"), false, false},
      {"a component \".\"", named("top\\.\\a"), false, false},
      {"a name Windows refuses", named("top\\a?b"), false, false},
      {"an empty name", named(""), false, false},
      {"bytes that are no characters", named("top\\\x81"), false, false},
      {"data past the end", WithField(fine, file + 40, static_cast<uint32_t>(fine.size())), false,
       false},
      {"data longer than the archive", WithField(fine, file + 36, 0xFFFFFFF0u), false, false},
      {"no archive", "XP" + fine.substr(2), false, false},
      {"another version", WithField(fine, 8, 2), false, false},
      {"an index cut short", fine.substr(0, file + 10), false, false},
      {"more entries than the index holds", WithField(fine, 12, 3), false, false},
      // The rules for authors alone: the extractor takes these archives.
      {"two entries of one name",
       [] {
         ArchiveBuilder b;
         b.Folder("top").File("top\\a", "1").File("top\\a", "2");
         return b.Build();
       }(),
       true, false},
      {"a wrong header size", WithField(fine, 4, 24), true, false},
      {"a wrong total size", WithField(fine, 16, 7), true, false},
  };
}

TEST(PackRules, TheExtractorAndTheCheckGiveTheSameVerdicts) {
  for (const Case& c : Cases()) {
    TestFolder temp{"package"};
    fs::path file = temp.path() / "a.pack";
    WriteBytes(file, c.bytes);
    fs::create_directory(temp.path() / "dest");
    const std::string path = ProgramFolder(temp.path()) + "\\a.pack";

    PackArchive archive;
    archive.SetPath(path);
    platform::RealDisk disk;
    std::string failure;
    const bool extracted = archive.ReadIndex() &&
                           archive.ExtractAll(disk, ProgramFolder(temp.path() / "dest"), &failure);
    const std::vector<std::string> problems = CheckPackArchive(path);

    EXPECT_EQ(extracted, c.extracts) << c.what << ": " << failure;
    EXPECT_EQ(problems.empty(), c.passes)
        << c.what << ": " << (problems.empty() ? "" : problems.front());
    // Nothing but the archive and the destination is ever made.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2)
        << c.what;
  }
}

// A rule broken in an entry is told under the same rule by both.
TEST(PackRules, NameAndDataRulesAreOneSet) {
  PackFile leaving;
  leaving.name = "..\\x";
  leaving.attributes = kPackFileAttribute;
  std::string why;
  EXPECT_EQ(CheckPackEntryName(leaving, &why), EntryRule::NameLeaves);
  EXPECT_EQ(why, "the name leaves the destination folder");

  PackFile device;
  device.name = "a\\NUL";
  EXPECT_EQ(CheckPackEntryName(device, &why), EntryRule::NameUncreatable);

  PackFile data;
  data.name = "a";
  data.dataOffset = 10;
  data.dataSize = 5;
  EXPECT_EQ(CheckPackEntryData(data, 15), EntryRule::Kept);
  EXPECT_EQ(CheckPackEntryData(data, 14), EntryRule::DataBeyondEnd);
  data.dataOffset = UINT32_MAX;
  data.dataSize = UINT32_MAX;
  EXPECT_EQ(CheckPackEntryData(data, UINT64_MAX / 2), EntryRule::Kept);
  EXPECT_EQ(CheckPackEntryData(data, 2ull * UINT32_MAX - 1), EntryRule::DataBeyondEnd);
}

}  // namespace
}  // namespace tovik

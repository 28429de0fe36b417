// The record of an installation: its bytes, reading them back, refusing
// every document that no installation writes, and finding it on the disk.
#include "package/install_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/failing_disk.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"
#include "tests/support/utf8_path.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;

// "設定" and "ソ" in Shift_JIS; the second ends in the byte of a backslash.
const std::string kSettei = "\x90\xDD\x92\xE8";
const std::string kSo = "\x83\x5C";

// Builds the record that most tests below start from. Its files and folders are not in name order,
// so a comparison after a round trip has to sort them first. The dirname ends in a backslash byte
// that belongs to a double-byte character, not to a separator.
InstallRecord Sample() {
  InstallRecord record;
  record.kind = AddonKind::ScreenSaver;
  record.dirname = "Clock" + kSo;
  record.guid = "{0A1B2C3D-0000-4000-8000-00000000000F}";
  // These characters are markup in an XML document, so the version survives only if the writer
  // escapes them and the reader undoes it.
  record.version = "1.2 <beta> & \"more\"";
  record.settingsPatterns = {"*.ini", kSettei + "\\*"};
  record.madeAddonFolder = true;
  // 4294967295 is the largest size that fits 32 bits; the table of refused documents holds the
  // next number, 4294967296. The checksum 0xabcd needs leading zeros to fill its eight digits, as
  // 0000abcd.
  record.files = {{"img\\" + kSo + ".png", 4294967295u, 0x0000abcdu},
                  {kSettei + "\\a&b.ini", 0, 0xffffffffu},
                  {"clock.html", 1234, 0x89abcdefu}};
  record.folders = {kSettei, "img"};
  return record;
}

// Compares field by field, so that a failure points at the field that differs. Files and folders
// are compared in order, so both records must list them alike.
void ExpectSame(const InstallRecord& a, const InstallRecord& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.dirname, b.dirname);
  EXPECT_EQ(a.guid, b.guid);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.settingsPatterns, b.settingsPatterns);
  EXPECT_EQ(a.madeAddonFolder, b.madeAddonFolder);
  EXPECT_EQ(a.folders, b.folders);
  // The loop indexes b by the length of a, so a shorter b would be read past its end. The ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(a.files.size(), b.files.size());
  for (size_t i = 0; i < a.files.size(); ++i) {
    EXPECT_EQ(a.files[i].name, b.files[i].name);
    EXPECT_EQ(a.files[i].size, b.files[i].size);
    EXPECT_EQ(a.files[i].crc32, b.files[i].crc32);
  }
}

// Kind, made-folder and version are left at their defaults, which come out as gadget, 0 and no
// version element. A change to the expected text is a change to the format on the disk.
TEST(InstallRecord, WritesTheDocumentedBytesInNameOrderWhateverTheOrderGiven) {
  InstallRecord record;
  record.dirname = "Clock";
  record.guid = "g";
  record.files = {{"b.js", 7, 0x1u}, {"a.html", 12, 0xdeadbeefu}};
  record.folders = {"z", "y"};
  record.settingsPatterns = {"*.ini"};
  const std::string written = WriteInstallRecord(record);
  EXPECT_EQ(written,
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n"
            "<installed format=\"1\" kind=\"gadget\" dirname=\"Clock\" guid=\"g\""
            " made-folder=\"0\">\n"
            "<settings pattern=\"*.ini\"/>\n"
            "<folder name=\"y\"/>\n"
            "<folder name=\"z\"/>\n"
            "<file name=\"a.html\" size=\"12\" crc32=\"deadbeef\"/>\n"
            "<file name=\"b.js\" size=\"7\" crc32=\"00000001\"/>\n"
            "</installed>\n");
  // Both lists now stand in the opposite order. Equal bytes show that the writer sorts the entries
  // itself instead of keeping the order it is given.
  std::swap(record.files[0], record.files[1]);
  std::swap(record.folders[0], record.folders[1]);
  EXPECT_EQ(WriteInstallRecord(record), written);
  InstallRecord back;
  std::string why;
  ASSERT_TRUE(ReadInstallRecord(WriteInstallRecord(record), &back, &why)) << why;
  // A record without a version must come back with none, which is different from an empty one.
  EXPECT_FALSE(back.version.has_value());
}

TEST(InstallRecord, ReadsBackWhatItWroteMarkupAndDoubleByteNamesIncluded) {
  InstallRecord sample = Sample();
  InstallRecord back;
  std::string why;
  // The ASSERT stops the test here if reading fails, so that a half-filled record is not compared.
  ASSERT_TRUE(ReadInstallRecord(WriteInstallRecord(sample), &back, &why)) << why;
  // The reader gives the files and folders in the written, sorted order.
  std::sort(sample.files.begin(), sample.files.end(),
            [](const RecordedFile& a, const RecordedFile& b) { return a.name < b.name; });
  // Strings compare by unsigned bytes, so "img" (0x69) comes before kSettei (0x90), the reverse of
  // the order in Sample().
  std::sort(sample.folders.begin(), sample.folders.end());
  ExpectSame(sample, back);
}

// Each document differs from a good record in one way that no installation
// writes.
TEST(InstallRecord, RefusesEveryDocumentNoInstallationWrites) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>";
  // The root element is left open here; the lambda below puts the entries in and closes it. Cases
  // that need another root write the whole element themselves.
  const std::string root =
      "<installed format=\"1\" kind=\"gadget\" dirname=\"Clock\" guid=\"g\" made-folder=\"1\">";
  auto with = [&](const std::string& entries) { return head + root + entries + "</installed>"; };
  // This is the control: the same frame with one valid file is accepted, so a refusal of a case
  // built from it comes from the entries and not from the frame.
  const std::string good = with("<file name=\"a.html\" size=\"1\" crc32=\"00000000\"/>");
  InstallRecord record;
  std::string why;
  ASSERT_TRUE(ReadInstallRecord(good, &record, &why)) << why;

  // Each row holds a label for the failure message and a document. The cut one loses its last
  // three characters and ends in "</install". In the last row "a" is a file but also the parent
  // folder of "A\b", a clash that shows only when letter case is ignored.
  const struct {
    const char* what;
    std::string document;
  } cases[] = {
      {"empty", ""},
      {"not XML", "<<<"},
      {"cut short", good.substr(0, good.size() - 3)},
      {"no declaration", root + "</installed>"},
      {"UTF-8 declaration", "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" + root + "</installed>"},
      {"another root", head + "<EnableGadgets></EnableGadgets>"},
      {"two roots", with("") + "<installed/>"},
      {"format 2", head + "<installed format=\"2\" kind=\"gadget\" dirname=\"C\" guid=\"g\" "
                          "made-folder=\"1\"></installed>"},
      {"unknown kind", head + "<installed format=\"1\" kind=\"GADGET\" dirname=\"C\" guid=\"g\" "
                              "made-folder=\"1\"></installed>"},
      {"dirname with a separator", head + "<installed format=\"1\" kind=\"ss\" dirname=\"a\\b\" "
                                          "guid=\"g\" made-folder=\"1\"></installed>"},
      {"dirname that climbs", head + "<installed format=\"1\" kind=\"ss\" dirname=\"..\" "
                                     "guid=\"g\" made-folder=\"1\"></installed>"},
      {"no guid", head + "<installed format=\"1\" kind=\"ss\" dirname=\"C\" made-folder=\"1\">"
                         "</installed>"},
      {"unknown root attribute", head + "<installed format=\"1\" kind=\"ss\" dirname=\"C\" "
                                        "guid=\"g\" made-folder=\"1\" x=\"\"></installed>"},
      {"attribute twice", head + "<installed format=\"1\" format=\"1\" kind=\"ss\" dirname=\"C\" "
                                 "guid=\"g\" made-folder=\"1\"></installed>"},
      {"unknown element", with("<script/>")},
      {"element nested in an entry", with("<folder name=\"a\"><file name=\"b\" size=\"1\" "
                                          "crc32=\"00000000\"/></folder>")},
      {"text between the entries", with("<folder name=\"a\"/>text")},
      {"text inside an entry", with("<folder name=\"a\">text</folder>")},
      {"two versions", with("<version>1</version><version>2</version>")},
      {"settings without a pattern", with("<settings pattern=\"\"/>")},
      {"size with a leading zero", with("<file name=\"a\" size=\"01\" crc32=\"00000000\"/>")},
      {"size over 32 bits", with("<file name=\"a\" size=\"4294967296\" crc32=\"00000000\"/>")},
      {"negative size", with("<file name=\"a\" size=\"-1\" crc32=\"00000000\"/>")},
      {"no size", with("<file name=\"a\" crc32=\"00000000\"/>")},
      {"short crc32", with("<file name=\"a\" size=\"1\" crc32=\"0000000\"/>")},
      {"capital crc32", with("<file name=\"a\" size=\"1\" crc32=\"0000000A\"/>")},
      {"name that climbs", with("<file name=\"..\\hosts\" size=\"1\" crc32=\"00000000\"/>")},
      {"name that climbs later",
       with("<file name=\"a\\..\\..\\x\" size=\"1\" crc32=\"00000000\"/>")},
      {"absolute name", with("<file name=\"\\etc\\x\" size=\"1\" crc32=\"00000000\"/>")},
      {"name with a drive", with("<file name=\"C:x\" size=\"1\" crc32=\"00000000\"/>")},
      {"name with an empty component",
       with("<file name=\"a\\\\b\" size=\"1\" crc32=\"00000000\"/>")},
      {"empty name", with("<file name=\"\" size=\"1\" crc32=\"00000000\"/>")},
      {"folder that climbs", with("<folder name=\"..\"/>")},
      {"one file twice by case", with("<file name=\"A.ini\" size=\"1\" crc32=\"00000000\"/>"
                                      "<file name=\"a.INI\" size=\"1\" crc32=\"00000000\"/>")},
      {"a file and a folder of one name",
       with("<folder name=\"img\"/><file name=\"IMG\" size=\"1\" crc32=\"00000000\"/>")},
      {"a file where a folder stands", with("<file name=\"a\" size=\"1\" crc32=\"00000000\"/>"
                                            "<file name=\"A\\b\" size=\"1\" crc32=\"00000000\"/>")},
  };
  for (const auto& c : cases) {
    // Without this, the message of an earlier case would satisfy the check that the present
    // refusal gives a reason.
    why.clear();
    EXPECT_FALSE(ReadInstallRecord(c.document, &record, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

// The kind is part of the name, so a gadget and a screen saver of one dirname keep separate
// records. The name is relative; the fixture below puts the program folder in front of it.
TEST(InstallRecord, NamesEachAddOnsRecordOutsideTheAddOnFolders) {
  EXPECT_EQ(RecordName(AddonKind::Gadget, "Clock"), ".tovik-installed\\gadget-Clock.xml");
  EXPECT_EQ(RecordName(AddonKind::ScreenSaver, "Clock"), ".tovik-installed\\ss-Clock.xml");
}

// Runs the loader against a temporary program folder. A test plants bytes under a record's name,
// then loads them through the real disk or one that fails.
class InstallRecordOnDisk : public ::testing::Test {
 protected:
  InstallRecordOnDisk() : temp_("package") {}

  // The backslash at the end is needed because record names are appended to this directly.
  std::string Host() const { return temp_.Program() + "\\"; }
  // The name and the bytes are given separately, so a test can store one add-on's record under the
  // name of another. The folder may exist already, so a test can plant repeatedly.
  void Plant(AddonKind kind, const std::string& dirname, const std::string& bytes) {
    fs::create_directories(temp_.path() / ".tovik-installed");
    ASSERT_TRUE(test::WriteBytes(Native(kind, dirname), bytes));
  }
  fs::path Native(AddonKind kind, const std::string& dirname) const {
    return test::NativeOf(Host() + RecordName(kind, dirname));
  }
  // Only the reason is cleared here. The record and the problem may still hold what an earlier
  // call left, so read the record after Found and the problem after Failed.
  RecordLookup Load(platform::Disk& disk, AddonKind kind, const std::string& dirname) {
    why_.clear();
    return LoadInstallRecord(disk, Host(), kind, dirname, &record_, &why_, &problem_);
  }

  test::TestFolder temp_;
  platform::RealDisk disk_;
  InstallRecord record_;
  std::string why_;
  // Starts as a value that no test expects, so the causes checked in the last test must come from
  // the loader.
  platform::FileProblem problem_ = platform::FileProblem::Other;
};

TEST_F(InstallRecordOnDisk, FindsItsOwnRecordAndNoneWhereThereIsNone) {
  EXPECT_EQ(Load(disk_, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Missing);
  // An existing but empty folder must give the same answer as no folder at all: Missing, not
  // Failed.
  fs::create_directories(temp_.path() / ".tovik-installed");
  EXPECT_EQ(Load(disk_, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Missing);

  // Large enough to take several pieces.
  InstallRecord sample = Sample();
  // Each entry takes 56 to 59 bytes as written, so these 3000 make about 176,000 bytes.
  for (int i = 0; i < 3000; ++i) {
    sample.files.push_back({"many\\file" + std::to_string(i) + ".js", 10, 0x12345678u});
  }
  Plant(sample.kind, sample.dirname, WriteInstallRecord(sample));
  ASSERT_EQ(Load(disk_, AddonKind::ScreenSaver, sample.dirname), RecordLookup::Found) << why_;
  EXPECT_EQ(record_.files.size(), sample.files.size());
  // A gadget of the same dirname has no record.
  EXPECT_EQ(Load(disk_, AddonKind::Gadget, sample.dirname), RecordLookup::Missing);
}

TEST_F(InstallRecordOnDisk, RefusesARecordThatNamesAnotherAddOnOrIsBroken) {
  InstallRecord other = Sample();
  // The second dirname differs from the sample's only in letter case, and it is refused too: the
  // match with the requested dirname is exact.
  for (const std::string& dirname : {std::string("Other"), "CLOCK" + kSo}) {
    other.dirname = dirname;
    Plant(AddonKind::ScreenSaver, Sample().dirname, WriteInstallRecord(other));
    EXPECT_EQ(Load(disk_, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Refused);
    EXPECT_FALSE(why_.empty());
  }
  other = Sample();
  // The dirname is right again, so the kind alone causes this refusal.
  other.kind = AddonKind::Gadget;
  Plant(AddonKind::ScreenSaver, Sample().dirname, WriteInstallRecord(other));
  EXPECT_EQ(Load(disk_, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Refused);
  Plant(AddonKind::ScreenSaver, Sample().dirname, "<installed");
  EXPECT_EQ(Load(disk_, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Refused);
  EXPECT_FALSE(why_.empty());
  // The file has to go first, since a folder cannot be created in its place. A folder under the
  // record's name counts as Refused, not as Missing.
  fs::remove(Native(AddonKind::ScreenSaver, Sample().dirname));
  fs::create_directories(Native(AddonKind::ScreenSaver, Sample().dirname));
  EXPECT_EQ(Load(disk_, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Refused);
}

// The planted record is valid and loads from a working disk, so the outcome here comes from the
// disk alone. Failed tells the caller that nothing is known about the record, while Refused is a
// verdict on its content.
TEST_F(InstallRecordOnDisk, AFailingReadIsAFailureWithItsCauseNotARefusal) {
  Plant(AddonKind::ScreenSaver, Sample().dirname, WriteInstallRecord(Sample()));
  test::FailingDisk disk("Read", 1, platform::FileProblem::IoError);
  EXPECT_EQ(Load(disk, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Failed);
  EXPECT_EQ(problem_, platform::FileProblem::IoError);
  // Here a different disk operation fails, with a different cause, so the IoError left in problem_
  // by the first load cannot pass the check.
  test::FailingDisk tree("OpenAsIs", 1, platform::FileProblem::AccessDenied);
  EXPECT_EQ(Load(tree, AddonKind::ScreenSaver, Sample().dirname), RecordLookup::Failed);
  EXPECT_EQ(problem_, platform::FileProblem::AccessDenied);
}

}  // namespace
}  // namespace tovik

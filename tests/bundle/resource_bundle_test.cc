#include "bundle/resource_bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/crc32.h"
#include "platform/file.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/file_bytes.h"

namespace tovik::bundle {
namespace {

using platform::Crc32;
using platform::File;
using platform::kLanguageJapanese;
using platform::kTypeBinary;
using platform::kTypeBitmap;
using platform::kTypeSetting;
using platform::kTypeString;
using platform::ProgramPath;
using platform::ResourcePlace;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

ResourceBundle SampleBundle() {
  ResourceBundle bundle;
  bundle.Add(kTypeBinary, 151, kLanguageJapanese, std::string("AP\0\0archive", 11));
  bundle.Add(kTypeBinary, 154, kLanguageJapanese, "<exegadget/>");
  bundle.Add(kTypeString, 129, kLanguageJapanese, "\xE3\x82\xAC\xE3\x82\xB8\xE3\x82\xA7\n!");
  bundle.Add(kTypeString, 131, kLanguageJapanese, "GADGET");
  bundle.Add(kTypeBitmap, 140, kLanguageJapanese, "BM....");
  bundle.AddNamed(kTypeSetting, "downloadPageAddress", kLanguageNeutral, "https://tovik.example/");
  return bundle;
}

TEST(ResourceBundleTest, RoundTripKeepsEveryEntry) {
  ResourceBundle bundle = SampleBundle();
  std::string bytes = bundle.Serialize();
  ASSERT_FALSE(bytes.empty());
  ResourceBundle read;
  ASSERT_TRUE(read.Parse(bytes));
  ASSERT_EQ(read.entries().size(), bundle.entries().size());
  for (size_t i = 0; i < bundle.entries().size(); ++i) {
    const BundleEntry& a = bundle.entries()[i];
    const BundleEntry& b = read.entries()[i];
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.language, b.language);
    EXPECT_EQ(a.data, b.data);
  }
}

TEST(ResourceBundleTest, LookupByLanguage) {
  ResourceBundle bundle;
  bundle.Add(kTypeBinary, 154, kLanguageJapanese, "ja");
  bundle.Add(kTypeBinary, 154, 1033, "en");
  bundle.Add(kTypeBinary, 155, 1033, "en only");
  bundle.Add(kTypeBinary, 156, 1033, "en");
  bundle.Add(kTypeBinary, 156, kLanguageNeutral, "neutral");
  bundle.Add(kTypeBinary, 154, kLanguageJapanese, "ja again");  // replaces

  auto data = [&](const char* type, uint16_t number, uint16_t language) -> std::string {
    const BundleEntry* entry = bundle.Find(type, number, language);
    return entry == nullptr ? "<none>" : entry->data;
  };
  EXPECT_EQ(data("BIN", 154, kLanguageJapanese), "ja again");
  EXPECT_EQ(data("BIN", 154, 1033), "en");
  EXPECT_EQ(data("BIN", 154, kLanguageNeutral), "ja again");  // first stored
  EXPECT_EQ(data("BIN", 155, kLanguageNeutral), "en only");
  EXPECT_EQ(data("BIN", 156, kLanguageNeutral), "neutral");  // the exact one first
  EXPECT_EQ(data("BIN", 155, kLanguageJapanese), "<none>");  // no fallback for a real language
  EXPECT_EQ(data("bin", 154, kLanguageJapanese), "ja again");
  EXPECT_EQ(data("STRING", 154, kLanguageNeutral), "<none>");
  EXPECT_EQ(data("BIN", 157, kLanguageNeutral), "<none>");
}

TEST(ResourceBundleTest, SourceConvertsStringsAndSettingsToTheLocalCodePage) {
  auto source = MakeBundleSource(SampleBundle());
  std::string text;
  ASSERT_TRUE(source->LoadString(129, &text));
  EXPECT_EQ(text, "\x83\x4B\x83\x57\x83\x46\n!");  // "ガジェ" in Shift_JIS
  ASSERT_TRUE(source->LoadString(131, &text));
  EXPECT_EQ(text, "GADGET");
  EXPECT_FALSE(source->LoadString(130, &text));
  ASSERT_TRUE(source->LoadSetting("downloadPageAddress", &text));
  EXPECT_EQ(text, "https://tovik.example/");
  EXPECT_FALSE(source->LoadSetting("other", &text));
  std::string bytes;
  ASSERT_TRUE(source->FindResource("BIN", 154, kLanguageNeutral, &bytes));
  EXPECT_EQ(bytes, "<exegadget/>");
  ASSERT_TRUE(source->FindResource("BIN", 151, kLanguageJapanese, &bytes));
  EXPECT_EQ(bytes, std::string("AP\0\0archive", 11));
}

TEST(ResourceBundleTest, FoundFromTheEndOfAProgramFile) {
  TestFolder folder{"platform"};
  const std::string program =
      "\x7F"
      "ELF pretend program";
  WriteBytes(folder.path() / "setup", SampleBundle().Serialize(program));
  ResourceBundle bundle;
  uint64_t programSize = 0;
  ASSERT_TRUE(bundle.ReadFromFile((folder.path() / "setup").string(), &programSize));
  EXPECT_EQ(programSize, program.size());
  EXPECT_EQ(bundle.entries().size(), SampleBundle().entries().size());

  WriteBytes(folder.path() / "bare", program);
  EXPECT_FALSE(bundle.ReadFromFile((folder.path() / "bare").string(), &programSize));
  EXPECT_TRUE(bundle.empty());
  EXPECT_EQ(programSize, program.size());
  EXPECT_FALSE(bundle.ReadFromFile((folder.path() / "missing").string()));
}

// Little-endian helpers for making damaged bundles by hand.
void Put(std::string* bytes, size_t offset, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
}

// Recomputes the trailer's checksum (of every byte of the file but its own
// four) so that damage is seen by the structure's own checks.
void Reseal(std::string* bytes) {
  const size_t field = bytes->size() - kBundleTrailerSize + 8;
  uint32_t crc = Crc32(bytes->data(), field);
  crc = Crc32(bytes->data() + field + 4, bytes->size() - field - 4, crc);
  Put(bytes, field, crc, 4);
}

TEST(ResourceBundleTest, DamagedBundlesReadAsEmpty) {
  ResourceBundle one;
  one.Add(kTypeBinary, 151, kLanguageJapanese, "data");
  const std::string good = one.Serialize("program");
  const size_t trailer = good.size() - kBundleTrailerSize;
  // The program's 7 bytes, then the body: a 16-byte header, then the record:
  // a 10-byte header, "BIN", "data".
  constexpr size_t body = 7;
  struct Damage {
    const char* label;
    std::function<void(std::string*)> apply;
  };
  const Damage cases[] = {
      {"empty file", [](std::string* b) { b->clear(); }},
      {"shorter than a trailer", [](std::string* b) { b->erase(0, b->size() - 10); }},
      {"trailer magic", [&](std::string* b) { (*b)[trailer + 16] = 'X'; }},
      {"trailer version", [&](std::string* b) { Put(b, trailer + 12, 3, 4), Reseal(b); }},
      {"the first format's version", [&](std::string* b) { Put(b, trailer + 12, 1, 4); }},
      {"body size beyond the file", [&](std::string* b) { Put(b, trailer, trailer + 1, 8); }},
      {"body size near 2^64", [&](std::string* b) { Put(b, trailer, ~uint64_t{0} - 5, 8); }},
      {"checksum", [&](std::string* b) { (*b)[body + 20] ^= 1; }},
      {"cut at the front", [](std::string* b) { b->erase(0, 1); }},
      {"body magic", [](std::string* b) { (*b)[body] = 'X', Reseal(b); }},
      {"body version", [](std::string* b) { Put(b, body + 8, 1, 4), Reseal(b); }},
      {"entry count of four billion",
       [](std::string* b) { Put(b, body + 12, 0xFFFFFFFF, 4), Reseal(b); }},
      {"one entry too many", [](std::string* b) { Put(b, body + 12, 2, 4), Reseal(b); }},
      {"data size beyond the body",
       [](std::string* b) { Put(b, body + 22, 0xFFFFFFF0, 4), Reseal(b); }},
      {"empty type", [](std::string* b) { Put(b, body + 16, 0, 1), Reseal(b); }},
      {"bytes after the last record",
       [&](std::string* b) {
         *b = b->substr(0, trailer) + "junk" + b->substr(trailer);
         Put(b, trailer + 4, trailer + 4 - body, 8);
         Reseal(b);
       }},
  };
  TestFolder folder{"platform"};
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = good;
    c.apply(&bytes);
    ResourceBundle bundle;
    EXPECT_FALSE(bundle.Parse(bytes));
    EXPECT_TRUE(bundle.empty());
    WriteBytes(folder.path() / "setup", bytes);
    uint64_t programSize = 0;
    const bool firstFormat = std::string(c.label) == "the first format's version";
    // The first format's checksum covers its body alone, which the tool reads
    // to cut an older bundle off: the same bytes fail it.
    EXPECT_FALSE(bundle.ReadFromFile((folder.path() / "setup").string(), &programSize));
    EXPECT_TRUE(bundle.empty());
    EXPECT_EQ(programSize, bytes.size());
    EXPECT_FALSE(MakeBundleSource(std::move(bundle))->FindResource("BIN", 151, 1041, &bytes));
    // Opened where it lies, a bundle whose structure is sound is used at
    // once, and its checksum is found wrong beside that use.
    auto source = OpenBundleFile((folder.path() / "setup").string());
    if (std::string(c.label) == "checksum" || std::string(c.label) == "cut at the front") {
      EXPECT_FALSE(source->ContentsIntact());
    } else {
      EXPECT_FALSE(source->FindResource("BIN", 151, 1041, &bytes)) << firstFormat;
    }
  }
  ResourceBundle bundle;
  EXPECT_TRUE(bundle.Parse(good));  // the table's base is sound
}

// A bundle of the first format, whose checksum covers its body alone, is
// still cut off a program by the authors' tool, but an installer does not
// take it: its program would go unchecked.
TEST(ResourceBundleTest, FirstFormatBundleIsReadForCuttingButNotInstalledFrom) {
  ResourceBundle one;
  one.Add(kTypeBinary, 154, kLanguageJapanese, "<exegadget/>");
  std::string bytes = one.Serialize("program");
  const size_t trailer = bytes.size() - kBundleTrailerSize;
  Put(&bytes, 7 + 8, 1, 4);
  Put(&bytes, trailer + 12, 1, 4);
  Put(&bytes, trailer + 8, Crc32(bytes.data() + 7, trailer - 7), 4);
  TestFolder folder{"platform"};
  WriteBytes(folder.path() / "setup", bytes);
  ResourceBundle bundle;
  uint64_t programSize = 0;
  ASSERT_TRUE(bundle.ReadFromFile((folder.path() / "setup").string(), &programSize));
  EXPECT_EQ(programSize, 7u);
  std::string data;
  EXPECT_FALSE(OpenBundleFile((folder.path() / "setup").string())
                   ->FindResource("BIN", 154, kLanguageNeutral, &data));
}

TEST(ResourceBundleTest, BundleOpenedWhereItLiesGivesAndCopiesLargeResourcesWhole) {
  ResourceBundle bundle = SampleBundle();
  const std::string archive = test::VaryingBytes(3 * 1024 * 1024 + 17, 1);
  bundle.Add(kTypeBinary, 151, kLanguageJapanese, archive);
  TestFolder folder{"platform"};
  WriteBytes(folder.path() / "setup", bundle.Serialize("program"));
  auto source = OpenBundleFile((folder.path() / "setup").string());

  std::string bytes;
  ASSERT_TRUE(source->FindResource("BIN", 151, kLanguageJapanese, &bytes));
  EXPECT_TRUE(bytes == archive);
  ASSERT_TRUE(source->FindResource("bin", 154, kLanguageNeutral, &bytes));
  EXPECT_EQ(bytes, "<exegadget/>");
  std::string setting;
  ASSERT_TRUE(source->LoadSetting("downloadPageAddress", &setting));
  EXPECT_EQ(setting, "https://tovik.example/");

  // Copied after the small resources were read, so the file's position has
  // moved since the bundle was checked.
  for (uint16_t number : {151, 154}) {
    File out;
    ASSERT_TRUE(out.OpenCreate(ProgramPath((folder.path() / "copy").string())));
    out.Write("head", 4);
    ASSERT_TRUE(source->CopyResourceTo("BIN", number, kLanguageJapanese, out));
    out.Close();
    EXPECT_TRUE(ReadBytes(folder.path() / "copy") ==
                "head" + (number == 151 ? archive : std::string("<exegadget/>")));
  }
  File out;
  ASSERT_TRUE(out.OpenCreate(ProgramPath((folder.path() / "none").string())));
  EXPECT_FALSE(source->CopyResourceTo("BIN", 152, kLanguageJapanese, out));
}

TEST(ResourceBundleTest, DamageDeepInsideALargeResourceFailsTheContentsCheck) {
  ResourceBundle bundle;
  bundle.Add(kTypeBinary, 151, kLanguageJapanese, test::VaryingBytes(3 * 1024 * 1024, 1));
  std::string bytes = bundle.Serialize("program");
  TestFolder folder{"platform"};
  WriteBytes(folder.path() / "setup", bytes);
  EXPECT_TRUE(OpenBundleFile((folder.path() / "setup").string())->ContentsIntact());
  bytes[bytes.size() / 2] ^= 0x40;
  WriteBytes(folder.path() / "setup", bytes);
  auto source = OpenBundleFile((folder.path() / "setup").string());
  EXPECT_FALSE(source->ContentsIntact());
  EXPECT_FALSE(source->ContentsIntact()) << "asked again, the answer stays";
  // A source dropped while its check still runs stops it on the way out.
  (void)OpenBundleFile((folder.path() / "setup").string());
}

// Every resource, kept in memory or left in the file, is found where it lies:
// the place reads back its bytes.
TEST(ResourceBundleTest, ResourcesAreLocatedInTheirFile) {
  ResourceBundle bundle = SampleBundle();
  const std::string archive = test::VaryingBytes(200 * 1024 + 3, 1);
  bundle.Add(kTypeBinary, 152, kLanguageJapanese, archive);
  TestFolder folder{"platform"};
  const std::string file = bundle.Serialize("program");
  WriteBytes(folder.path() / "setup", file);
  auto source = OpenBundleFile((folder.path() / "setup").string());
  for (uint16_t number : {151, 152, 154}) {
    SCOPED_TRACE(number);
    std::string bytes;
    ASSERT_TRUE(source->FindResource("BIN", number, kLanguageJapanese, &bytes));
    ResourcePlace place;
    ASSERT_TRUE(source->LocateResource("BIN", number, kLanguageJapanese, &place));
    EXPECT_EQ(place.path, ProgramPath((folder.path() / "setup").string()));
    ASSERT_EQ(place.size, bytes.size());
    EXPECT_TRUE(file.substr(place.offset, place.size) == bytes);
  }
  ResourcePlace place;
  EXPECT_FALSE(source->LocateResource("BIN", 153, kLanguageJapanese, &place));
  // A bundle held in memory lies in no file.
  EXPECT_FALSE(MakeBundleSource(SampleBundle())->LocateResource("BIN", 151, 1041, &place));
  EXPECT_TRUE(source->ContentsIntact());
}

// The installer copies its add-on's archive from its own file, which the
// kernel does fastest from a page boundary: data of 64 KiB or more begins on
// one, after a padding record that the reader passes over, whatever the
// program's length; smaller data, and data that lies on one already, get no
// padding. A bundle read and written again gets no second padding.
TEST(ResourceBundleTest, LargeResourcesBeginOnAPageBoundaryOfTheFile) {
  TestFolder folder{"platform"};
  // A record of BIN data has a head of 13 bytes after the body's 16.
  for (size_t programSize : {size_t{7}, size_t{4096 - 29}, size_t{4096 - 28}, size_t{10000}}) {
    for (size_t dataSize : {size_t{100}, size_t{64 * 1024 - 1}, size_t{64 * 1024},
                            size_t{3 * 1024 * 1024 + 5}}) {
      SCOPED_TRACE(std::to_string(programSize) + " " + std::to_string(dataSize));
      const std::string archive = test::VaryingBytes(dataSize, 3);
      ResourceBundle bundle;
      bundle.Add(kTypeBinary, 151, kLanguageJapanese, archive);
      bundle.Add(kTypeBinary, 154, kLanguageJapanese, "<exegadget/>");
      const std::string program(programSize, 'p');
      const std::string file = bundle.Serialize(program);
      const size_t dense = programSize + 16 + 2 * 13 + dataSize + 12 + 24;
      const bool aligned = dataSize >= 64 * 1024;
      if (!aligned || programSize == 4096 - 29) {
        EXPECT_EQ(file.size(), dense);
      } else {
        EXPECT_GT(file.size(), dense);
        EXPECT_LT(file.size(), dense + 13 + 4096);
      }
      WriteBytes(folder.path() / "setup", file);
      auto source = OpenBundleFile((folder.path() / "setup").string());
      ASSERT_TRUE(source->ContentsIntact());
      ResourcePlace place;
      ASSERT_TRUE(source->LocateResource("BIN", 151, kLanguageJapanese, &place));
      EXPECT_TRUE(file.substr(place.offset, place.size) == archive);
      if (aligned) {
        EXPECT_EQ(place.offset % 4096, 0u);
      }
      std::string bytes;
      ASSERT_TRUE(source->FindResource("BIN", 154, kLanguageNeutral, &bytes));
      EXPECT_EQ(bytes, "<exegadget/>");

      ResourceBundle again;
      ASSERT_TRUE(again.Parse(file));
      EXPECT_EQ(again.entries().size(), 2u);
      EXPECT_TRUE(again.Serialize(program) == file);
    }
  }
}

TEST(ResourceBundleTest, OverlongFieldsCannotBeWritten) {
  ResourceBundle bundle;
  bundle.AddNamed(kTypeSetting, std::string(256, 'n'), kLanguageNeutral, "x");
  EXPECT_EQ(bundle.Serialize(), "");
}

}  // namespace
}  // namespace tovik::bundle

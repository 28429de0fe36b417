// The PE resource writer: Windows programs made in code (tests/maker/
// pe_test_util.h) read, changed and written back, checked for their resources
// and for a layout that the loader accepts; hostile images; and the
// installer's resources written into a Windows stub.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "bundle/resource_check.h"
#include "maker/installer_maker.h"
#include "maker/pe_bundle.h"
#include "platform/crc32.h"
#include "platform/little_endian.h"
#include "tests/maker/maker_test_util.h"
#include "tests/maker/pe_test_util.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/file_bytes.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;
using platform::GetLe16;
using platform::GetLe32;
using test::MakePeFixture;
using test::PeFixture;
using test::PeFixtureOf;
using test::PeLayout;
using test::PeRawTree;
using test::PeResourceLines;
using test::PeTree;

// Builds small Windows programs in memory, reads them into a PeImage, changes their resources with
// Put, Remove or PutBundle, writes them out and checks the bytes. The helpers at the top parse the
// written image on their own, by the offsets of the PE format, so a mistake in PeImage is not
// hidden by reading it back with PeImage alone. They check no bounds and so need an image whose
// headers are whole. Tests mostly write and read again before looking at resources, so that what
// is checked has passed through the file format. Damaged images go to Read directly, and
// MakeInstaller is run at the end on stubs on disk.
uint32_t Le32(const std::string& b, size_t at) { return GetLe32(b.data() + at); }
// Needs at + 2 to lie within b, since nothing checks it.
uint16_t Le16(const std::string& b, size_t at) { return GetLe16(b.data() + at); }

// One row of the section table. The virtual pair says where the section lies in memory, the raw
// pair where its bytes lie in the file; the two sizes may differ, as the raw one is rounded up to
// the file alignment.
struct SectionView {
  std::string name;
  uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};

// The image's sections as its table gives them.
std::vector<SectionView> Sections(const std::string& b) {
  // The field at 0x3C points to the PE signature. Its 4 bytes and the 20 of the COFF header
  // precede the optional header, hence 24.
  const size_t pe = Le32(b, 0x3C), optional = pe + 24;
  // The section table follows the optional header, whose size is not fixed and is therefore read
  // from the COFF header.
  const size_t table = optional + Le16(b, pe + 20);
  std::vector<SectionView> sections;
  for (size_t i = 0; i < Le16(b, pe + 6); ++i) {
    const size_t h = table + 40 * i;
    std::string name = b.substr(h, 8);
    // A name shorter than 8 bytes is padded with zeros and is cut at the first: ".rsrc" fills 5 of
    // the 8. A name of exactly 8 bytes has no zero, so the search finds none and the whole field
    // is kept.
    name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
    sections.push_back({name, Le32(b, h + 8), Le32(b, h + 12), Le32(b, h + 16), Le32(b, h + 20)});
  }
  return sections;
}

// The pointer leads into the vector handed in and is good only as long as that vector lives; null
// when no section has the name.
const SectionView* FindSection(const std::vector<SectionView>& sections, const std::string& name) {
  for (const SectionView& s : sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::string SectionBytes(const std::string& b, const std::string& name) {
  std::vector<SectionView> sections = Sections(b);
  const SectionView* s = FindSection(sections, name);
  // Two images that both lack the section compare as equal, which the round trip of a program
  // without .reloc relies on.
  return s == nullptr ? "<none>" : b.substr(s->rawPointer, s->rawSize);
}

// What is wrong with the image's layout, as the loader checks it; empty when
// nothing is: sections in ascending, adjacent addresses, raw data aligned and
// in the file without overlaps, SizeOfImage, the resource and relocation
// directories at their sections, and the checksum.
std::string LayoutProblems(const std::string& b) {
  const size_t pe = Le32(b, 0x3C), optional = pe + 24;
  const bool plus = Le16(b, optional) == 0x20B;
  // PE32+ has a wider image base and wider stack and heap sizes, so its directories begin 16 bytes
  // later. The fields read at offsets 32 to 64 lie at the same place in both kinds.
  const size_t directories = optional + (plus ? 112 : 96);
  const uint32_t sectionAlignment = Le32(b, optional + 32), fileAlignment = Le32(b, optional + 36);
  // Rounds up to a multiple of a: with 0x1000, 0x2001 becomes 0x3000 and 0x2000 stays. The 64-bit
  // type keeps sums near the top of 32 bits from wrapping.
  auto align = [](uint64_t v, uint32_t a) { return (v + a - 1) / a * a; };
  std::vector<SectionView> sections = Sections(b);
  // The first section must start where the headers end, rounded up to a whole section: headers of
  // 0x400 bytes with an alignment of 0x1000 put it at 0x1000.
  uint64_t memory = align(Le32(b, optional + 60), sectionAlignment), file = 0;
  for (const SectionView& s : sections) {
    if (s.virtualAddress != memory) return s.name + " is not adjacent in memory";
    // The next section's required address. A gap is as wrong as an overlap, so the loop compares
    // for equality.
    memory = align(s.virtualAddress + uint64_t{s.virtualSize}, sectionAlignment);
    if (s.rawPointer % fileAlignment != 0 || s.rawSize % fileAlignment != 0) {
      return s.name + " is not aligned in the file";
    }
    // file is the end of the previous section's raw data, so a smaller pointer means that the two
    // share bytes or are out of order.
    if (s.rawPointer < file || s.rawPointer + uint64_t{s.rawSize} > b.size()) {
      return s.name + " overlaps or leaves the file";
    }
    file = s.rawPointer + s.rawSize;
  }
  // After the loop, memory is the rounded end of the last section, which is what SizeOfImage must
  // state.
  if (Le32(b, optional + 56) != memory) return "SizeOfImage";
  if (Le32(b, optional + 64) != PeChecksum(b, optional + 64)) return "checksum";
  const SectionView* rsrc = FindSection(sections, ".rsrc");
  // Each directory entry is 8 bytes, an address and a size. Resources are entry 2, hence 16 and
  // 20; relocations are entry 5, hence 40.
  if (rsrc != nullptr && (Le32(b, directories + 16) != rsrc->virtualAddress ||
                          Le32(b, directories + 20) > rsrc->virtualSize)) {
    return "resource directory";
  }
  const SectionView* reloc = FindSection(sections, ".reloc");
  if (reloc != nullptr && Le32(b, directories + 40) != reloc->virtualAddress) {
    return "relocation directory";
  }
  return "";
}

// The headers up to the section table without the fields that the writer
// owns: SizeOfInitializedData, SizeOfImage, the checksum, and the resource
// and relocation directories.
std::string StableHeaders(std::string b) {
  // The image is taken by value because the fields are overwritten in the copy.
  const size_t pe = Le32(b, 0x3C), optional = pe + 24;
  const size_t directories = optional + (Le16(b, optional) == 0x20B ? 112 : 96);
  for (size_t field : {optional + 8, optional + 56, optional + 64, directories + 16,
                       directories + 20, directories + 40, directories + 44}) {
    // Four characters replace four bytes, so the later offsets stay right, and both images of a
    // comparison get the same filler.
    b.replace(field, 4, "????");
  }
  // The cut comes before the section table, whose addresses and sizes may rightly change.
  return b.substr(0, optional + Le16(b, pe + 20));
}

PeImage ReadImage(const std::string& bytes) {
  PeImage image;
  std::string error;
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded and
  // the test goes on with the image as Read left it.
  EXPECT_TRUE(image.Read(bytes, &error)) << error;
  return image;
}

std::string WriteImage(const PeImage& image) {
  std::string out, error;
  EXPECT_TRUE(image.Write(&out, &error)) << error;
  return out;
}

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  // The low byte comes first, so u"A" gives 41 00. No length and no terminator are added; callers
  // put the length in front where the format wants one.
  for (char16_t c : text) platform::PutLe16(&bytes, c);
  return bytes;
}

// The sum adds 16-bit little-endian words, folds carries back into 16 bits and then adds the
// length in bytes. FF FF and 02 00 give 0x10001, which folds to 2, plus 4 for the length. A field
// of 100 lies beyond these short images, so no word is left out there.
TEST(PeChecksum, IsTheFoldedSumOfWordsWithoutItsFieldPlusTheLength) {
  struct Case {
    std::string image;
    size_t field;
    uint32_t sum;
  };
  const Case cases[] = {
      {"", 0, 0},
      {std::string("\x01\x00\x02\x00", 4), 100, 3 + 4},
      {std::string("\x01\x00\x02\x00\x09", 5), 100, 3 + 9 + 5},        // an odd last byte
      {std::string("\xFF\xFF\x02\x00", 4), 100, 2 + 4},                // the carry folds back in
      {std::string("\x01\x00\xAA\xBB\xCC\xDD\x02\x00", 8), 2, 3 + 8},  // the field counts as 0
  };
  for (const Case& c : cases) EXPECT_EQ(PeChecksum(c.image, c.field), c.sum) << c.image.size();
}

TEST(PeImage, RoundTripKeepsResourcesAndEveryOtherByteInPlace) {
  struct Case {
    const char* what;
    PeFixture fixture;
  };
  // The other fixtures are copies of this one with one property changed, so a failing case points
  // at that property.
  PeFixture plus = PeFixtureOf(test::PeStubResources(), "overlay bytes");
  PeFixture pe32 = plus;
  pe32.pe32 = true;
  PeFixture noRelocations = plus;
  noRelocations.relocations = false;
  PeFixture noResources = PeFixtureOf({}, "overlay bytes");
  noResources.resources = false;
  const Case cases[] = {
      {"PE32+", plus}, {"PE32", pe32}, {"no .reloc", noRelocations}, {"no .rsrc", noResources}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string original = MakePeFixture(c.fixture);
    // The fixture itself must pass the layout check, or a problem found in the written image would
    // prove nothing about the writer.
    ASSERT_EQ(LayoutProblems(original), "");
    PeImage image = ReadImage(original);
    EXPECT_EQ(image.resources().size(), c.fixture.resources ? c.fixture.list.size() : 0u);
    const std::string written = WriteImage(image);
    EXPECT_EQ(LayoutProblems(written), "");
    EXPECT_EQ(PeResourceLines(ReadImage(written)), PeResourceLines(image));
    EXPECT_EQ(StableHeaders(written), StableHeaders(original));
    EXPECT_EQ(SectionBytes(written, ".text"), SectionBytes(original, ".text"));
    EXPECT_EQ(SectionBytes(written, ".reloc"), SectionBytes(original, ".reloc"));
    // The overlay is what follows the last section in the file; it is 13 bytes here. It belongs to
    // no section, so a writer that copied sections alone would lose it.
    EXPECT_EQ(written.substr(written.size() - 13), "overlay bytes");
  }
}

TEST(PeImage, ReadsNamedTypesAndNamesAndWritesThemInWindowsOrder) {
  PeImage image = ReadImage(MakePeFixture(PeFixtureOf(test::PeStubResources())));
  // The stub spells this type in capitals, as the tree read below shows, and the search uses small
  // letters.
  const PeResource* named = image.Find(PeId::Name("mydata"), PeId::Name("FIRST"), 0);
  ASSERT_NE(named, nullptr) << "names are found without regard to case";
  EXPECT_EQ(named->data, "named resource");
  EXPECT_EQ(image.Find(PeId::Number(16), PeId::Number(1), 1041)->codePage, 1200u);

  // The written tree: the root's entries, then those of type 10.
  const std::string written = WriteImage(image);
  // The vector that FindSection points into lives until the end of this statement, so the section
  // is copied, not kept as a pointer.
  const SectionView rsrc = *FindSection(Sections(written), ".rsrc");
  const std::string tree = written.substr(rsrc.rawPointer, rsrc.rawSize);
  auto entries = [&](uint32_t directory) {
    std::vector<std::string> ids;
    // A directory is a 16-byte header followed by 8-byte entries. The header counts entries with a
    // name at offset 12 and those with a number at 14; the entries follow in that order.
    const size_t count = Le16(tree, directory + 12) + Le16(tree, directory + 14);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t name = Le32(tree, directory + 16 + 8 * i);
      // The high bit tells a name from a number. The other bits are then the offset, from the
      // start of the tree, of a 16-bit length followed by that many UTF-16 units. Keeping the low
      // byte of each is enough for the ASCII names used here.
      if (name & 0x80000000u) {
        const size_t at = name & 0x7FFFFFFFu;
        std::string ascii;
        for (size_t k = 0; k < Le16(tree, at); ++k)
          ascii += static_cast<char>(tree[at + 2 + 2 * k]);
        ids.push_back(ascii);
      } else {
        ids.push_back(std::to_string(name));
      }
    }
    return ids;
  };
  // Names come before numbers, and numbers are sorted by value: as text, "10" would come before
  // "5". Windows searches the tree in this order, so entries out of place might not be found.
  EXPECT_EQ(entries(0), (std::vector<std::string>{"BIN", "MYDATA", "5", "10", "16", "24"}));
  EXPECT_EQ(Le16(tree, 12), 2) << "the named entries are counted apart";
  // Type 10 is the fourth entry, index 3, so its entry starts at 16 + 24 = 40 and its offset field
  // at 44. The high bit there marks a subdirectory and is masked off.
  const uint32_t type10 = Le32(tree, 16 + 8 * 3 + 4) & 0x7FFFFFFFu;
  // Sorted without regard to case: by plain bytes "Zeta" would come first, since 'Z' is below 'a'.
  EXPECT_EQ(entries(type10), (std::vector<std::string>{"alpha", "Zeta", "7"}));
  // Every piece of data starts on 8 bytes (those long enough to be found).
  const PeImage again = ReadImage(written);
  for (const PeResource& r : again.resources()) {
    // A very short piece could turn up by chance inside other bytes, and the search would then
    // measure the wrong place.
    if (r.data.size() < 5) continue;
    size_t at = written.find(r.data, rsrc.rawPointer);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ((at - rsrc.rawPointer) % 8, 0u) << r.data;
  }
}

TEST(PeImage, ReplacingTheArchiveMovesWhatFollowsAndKeepsTheRest) {
  const std::string original = MakePeFixture(PeFixtureOf(test::PeStubResources(), "overlay bytes"));
  const std::vector<SectionView> before = Sections(original);
  // The first size needs four pages of 4096 bytes and the second far less than one, which covers a
  // section that grows and one that shrinks.
  for (size_t size : {3u * 4096u + 5u, 3u}) {
    SCOPED_TRACE(size);
    PeImage image = ReadImage(original);
    std::vector<std::string> others = PeResourceLines(image);
    // Relies on the archive being the first line, so that what remains are the resources the
    // change must not touch.
    others.erase(others.begin());  // "BIN" 151
    const std::string archive(size, 'A');
    image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, archive, 0});
    const std::string written = WriteImage(image);
    EXPECT_EQ(LayoutProblems(written), "");

    PeImage again = ReadImage(written);
    EXPECT_EQ(again.Find(PeId::Name("BIN"), PeId::Number(151), 1041)->data, archive);
    std::vector<std::string> survivors = PeResourceLines(again);
    survivors.erase(survivors.begin());
    EXPECT_EQ(survivors, others);
    const std::vector<SectionView> after = Sections(written);
    EXPECT_EQ(SectionBytes(written, ".text"), SectionBytes(original, ".text"));
    EXPECT_EQ(SectionBytes(written, ".reloc"), SectionBytes(original, ".reloc"));
    // Index 1 is .rsrc and index 2 is .reloc. A grown .rsrc pushes .reloc to a higher address; a
    // shrunken one leaves it where it was, so its section must still reach up to .reloc without a
    // gap.
    if (size > 4096) {
      EXPECT_GT(after[2].virtualAddress, before[2].virtualAddress) << ".reloc moves up";
    } else {
      EXPECT_EQ(after[2].virtualAddress, before[2].virtualAddress);
    }
    // The overlay's offset shifts with the size of the resources, so it is looked for from the end
    // of the file.
    EXPECT_EQ(written.substr(written.size() - 13), "overlay bytes");
    // SizeOfInitializedData follows the resource section's raw size.
    EXPECT_EQ(Le32(written, PeLayout::kOptional + 8) - Le32(original, PeLayout::kOptional + 8),
              after[1].rawSize - before[1].rawSize);
  }
}

// An archive that lies in a file gives the bytes, the checksum and the check
// value of the same archive held in memory, whatever the parity of its length
// and with a resource section that is replaced or added.
TEST(PeImage, AnArchiveThatLiesInAFileGivesTheBytesOfOneInMemory) {
  test::TestFolder folder{"maker"};
  for (bool resources : {true, false}) {
    PeFixture fixture = PeFixtureOf(resources ? test::PeStubResources() : std::vector<PeResource>{},
                                    "overlay bytes");
    fixture.resources = resources;
    const std::string original = MakePeFixture(fixture);
    for (size_t size : {size_t{0}, size_t{3}, size_t{3 * 4096 + 5}, size_t{70000}}) {
      SCOPED_TRACE(testing::Message() << "resources " << resources << ", size " << size);
      const std::string archive = test::VaryingBytes(size, 3);
      test::WriteBytes(folder.path() / "archive", "xyz" + archive + "!");
      auto bundleOf = [](const std::string& data) {
        bundle::ResourceBundle bundle;
        bundle.Add(platform::kTypeBinary, 151, 1041, data);
        bundle.Add(platform::kTypeBinary, 154, 1041, "<exegadget/>");
        bundle.Add(platform::kTypeString, 129, 1041, "prompt");
        return bundle;
      };
      std::string error;
      PeImage inMemory = ReadImage(original);
      ASSERT_TRUE(PutBundle(bundleOf(archive), &inMemory, &error)) << error;
      const std::string expected = WriteImage(inMemory);

      platform::File file;
      ASSERT_TRUE(file.OpenRead(platform::ProgramPath((folder.path() / "archive").string())));
      const bundle::ResourceBundle placeholder = bundleOf("");
      PeImage inFile = ReadImage(original);
      ASSERT_TRUE(PutBundle(placeholder, &inFile, &error,
                            {{placeholder.Find(platform::kTypeBinary, 151, 1041),
                              platform::FileRange{&file, 3, size}}}))
          << error;
      std::vector<PePiece> pieces;
      ASSERT_TRUE(inFile.Write(&pieces, &error)) << error;
      platform::File out;
      ASSERT_TRUE(out.OpenCreate(platform::ProgramPath((folder.path() / "out").string())));
      ASSERT_TRUE(WritePieces(pieces, out));
      out.Close();
      EXPECT_TRUE(test::ReadBytes(folder.path() / "out") == expected);
    }
  }
}

// The installer copies its archive from its own file, fastest from a page
// boundary: data of 64 KiB or more begins on one of the file, in a resource
// section that is replaced or added (neither at a page boundary of the file
// here), and reads back through its address as it was put; smaller data keeps
// the resource compiler's 8 bytes. The section grows by the padding alone.
TEST(PeImage, LargeResourceDataBeginsOnAPageBoundaryOfTheFile) {
  for (bool resources : {true, false}) {
    PeFixture fixture =
        PeFixtureOf(resources ? test::PeStubResources() : std::vector<PeResource>{}, "overlay");
    fixture.resources = resources;
    const std::string original = MakePeFixture(fixture);
    for (size_t size : {size_t{64 * 1024 - 8}, size_t{64 * 1024}, size_t{300 * 1024 + 3}}) {
      SCOPED_TRACE(testing::Message() << "resources " << resources << ", size " << size);
      const std::string archive = test::VaryingBytes(size, 5);
      PeImage image = ReadImage(original);
      image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, archive, 0});
      const std::string written = WriteImage(image);
      EXPECT_EQ(LayoutProblems(written), "");
      const size_t at = written.find(archive);
      ASSERT_NE(at, std::string::npos);
      SectionView rsrc{};
      for (const SectionView& section : Sections(written)) {
        if (section.name == ".rsrc") rsrc = section;
      }
      ASSERT_EQ(rsrc.name, ".rsrc");
      EXPECT_NE(rsrc.rawPointer % 4096, 0u);
      EXPECT_EQ(at % 8, 0u);
      if (size >= 64 * 1024) {
        EXPECT_EQ(at % 4096, 0u);
      }
      // The tree before the data is smaller than a page: what lies between
      // is padding.
      EXPECT_LT(at - rsrc.rawPointer, size >= 64 * 1024 ? 2u * 4096u : 4096u);
      EXPECT_LT(rsrc.rawSize, size + 2u * 4096u);
      PeImage again = ReadImage(written);
      EXPECT_TRUE(again.Find(PeId::Name("BIN"), PeId::Number(151), 1041)->data == archive);
      EXPECT_EQ(written.substr(written.size() - 7), "overlay");
    }
  }
}

// Wine maps a section from the program's file only where its data begins on
// a page boundary there, and reads it whole into memory otherwise: large
// resources get a section on one, replaced or added, which stays a valid
// image that reads back; one byte less keeps the packed layout.
TEST(PeImage, LargeResourcesGetASectionOnAPageBoundaryOfTheFile) {
  for (bool resources : {true, false}) {
    PeFixture fixture =
        PeFixtureOf(resources ? test::PeStubResources() : std::vector<PeResource>{}, "overlay");
    fixture.resources = resources;
    const std::string original = MakePeFixture(fixture);
    PeImage image = ReadImage(original);
    image.Remove(PeId::Name("BIN"), PeId::Number(151), 1041);
    const uint64_t others = image.ResourcesSize();
    for (uint64_t total : {kPeLargeResources - 1, kPeLargeResources}) {
      SCOPED_TRACE(testing::Message() << "resources " << resources << ", total " << total);
      const std::string archive = test::VaryingBytes(static_cast<size_t>(total - others), 3);
      image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, archive, 0});
      ASSERT_EQ(image.ResourcesSize(), total);
      const std::string written = WriteImage(image);
      EXPECT_EQ(LayoutProblems(written), "");
      // The sections are kept: the view points into them.
      const auto sections = Sections(written);
      const SectionView* rsrc = FindSection(sections, ".rsrc");
      ASSERT_NE(rsrc, nullptr);
      EXPECT_EQ(rsrc->rawPointer % 4096 == 0, total >= kPeLargeResources) << rsrc->rawPointer;
      EXPECT_EQ(written.find(archive) % 4096, 0u);
      PeImage again = ReadImage(written);
      EXPECT_TRUE(again.Find(PeId::Name("BIN"), PeId::Number(151), 1041)->data == archive);
      EXPECT_TRUE(SameResources(again.resources(), image.resources()));
      EXPECT_EQ(written.substr(written.size() - 7), "overlay");
    }
  }
}

TEST(PeImage, AddsAResourceSectionWhereThereIsNone) {
  PeFixture fixture = PeFixtureOf({}, "overlay bytes");
  fixture.resources = false;
  const std::string original = MakePeFixture(fixture);
  PeImage image = ReadImage(original);
  image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, "archive", 0});
  const std::string written = WriteImage(image);
  EXPECT_EQ(LayoutProblems(written), "");
  std::vector<SectionView> sections = Sections(written);
  // The fixture has .text and .reloc, so the new section is the third. It goes last, and the
  // sections before it need not move.
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections.back().name, ".rsrc");
  EXPECT_EQ(SectionBytes(written, ".reloc"), SectionBytes(original, ".reloc"));
  EXPECT_EQ(PeResourceLines(ReadImage(written)), PeResourceLines(image));
  EXPECT_EQ(written.substr(written.size() - 13), "overlay bytes");
}

TEST(PeImage, ASectionThatIsReferredToIsNotMovedInMemory) {
  PeFixture fixture = PeFixtureOf(test::PeStubResources());
  fixture.relocationsMovable = false;
  const std::string original = MakePeFixture(fixture);
  PeImage image = ReadImage(original);
  // 5000 bytes do not fit in one page of 4096, so .rsrc would have to grow over the address of
  // .reloc.
  image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, std::string(5000, 'A'), 0});
  std::string out, error;
  EXPECT_FALSE(image.Write(&out, &error));
  EXPECT_EQ(error, "the section .reloc follows the resources in memory and cannot be moved");

  // Smaller resources keep the section's end, so nothing has to move.
  image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, "A", 0});
  // The same image is used again after the failed Write, so a refusal must leave its resources in
  // a state that can still be changed and written.
  image.Remove(PeId::Number(5), PeId::Number(102), 1041);
  const std::string written = WriteImage(image);
  EXPECT_EQ(LayoutProblems(written), "");
  EXPECT_EQ(Sections(written)[2].virtualAddress, Sections(original)[2].virtualAddress);
}

// Each step of the writer refuses, with its own line, an image that it
// cannot place the new resource section in; the image reads well.
TEST(PeImage, EachStepOfTheWriterRefusesWhatItCannotPlace) {
  // Overwrites four bytes in place, low byte first, so the image keeps its length and its other
  // offsets.
  auto set32 = [](std::string* b, size_t at, uint32_t value) {
    std::string bytes;
    platform::PutLe32(&bytes, value);
    b->replace(at, 4, bytes);
  };
  PeFixture bare = PeFixtureOf();
  bare.resources = false;
  const std::string withoutResources = MakePeFixture(bare);
  const std::string withResources = MakePeFixture(PeFixtureOf(test::PeStubResources()));
  // false asks for the offsets of the PE32+ layout, which the fixtures here use.
  const size_t table = PeLayout::SectionTable(false), directories = PeLayout::Directories(false);
  struct Case {
    const char* what;
    std::string image;
    const char* error;
  };
  std::vector<Case> cases;
  std::string b = withoutResources;
  // This image has two sections, so a third header would start here. A byte that is not zero means
  // the space is in use and may not be overwritten.
  b[table + 2 * 40] = 'X';  // something after the section table
  cases.push_back({"no room after the section table", b,
                   "no room in the Windows program's header for a resource section"});
  b = withoutResources;
  // The four bytes before the directories say how many there are. With 2, entries 0 and 1 exist,
  // and the resource directory, entry 2, does not.
  set32(&b, directories - 4, 2);
  cases.push_back({"no resource directory in the header", b,
                   "no room in the Windows program's header for a resource section"});
  b = withoutResources;
  // Clears the low byte of the section count. Without a section there is no end in memory or in
  // the file after which the new one could be placed.
  b[PeLayout::kCoff + 2] = 0;
  cases.push_back({"no section to follow", b, "a Windows program without sections"});
  b = withResources;
  // Entry 1, the import directory, now points into .rsrc, which starts at 0x2000. Rebuilding that
  // section would destroy the data it points to.
  set32(&b, directories + 8, 0x2000 + 8);  // the import directory
  cases.push_back({"other data in the resource section", b,
                   "the resources share their section with other data"});
  b = withResources;
  // The second section header is that of .rsrc. Its raw size grows by 16 bytes, so its data runs
  // into that of .reloc.
  set32(&b, table + 40 + 16, Sections(withResources)[1].rawSize + 0x10);
  cases.push_back(
      {"a resource section into the next one", b, "a damaged Windows program (its section table)"});
  for (const Case& c : cases) {
    PeImage image;
    std::string error, out;
    // The image must be readable, or the refusal would come from Read and not from the step under
    // test.
    ASSERT_TRUE(image.Read(c.image, &error)) << c.what << ": " << error;
    image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, "archive", 0});
    EXPECT_FALSE(image.Write(&out, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(PeImage, ASignedProgramIsRefused) {
  std::string signed_ = MakePeFixture(PeFixtureOf(test::PeStubResources()));
  // Directory entry 4 is the certificate table, here given an address of 0x1000 and a size of 8.
  // Read accepts this and Write refuses, because a signature covers the program's bytes and would
  // not survive changed resources.
  signed_.replace(PeLayout::Directories(false) + 8 * 4, 8, std::string("\0\x10\0\0\x08\0\0\0", 8));
  PeImage image = ReadImage(signed_);
  std::string out, error;
  EXPECT_FALSE(image.Write(&out, &error));
  EXPECT_EQ(error, "a signed Windows program; sign the installer, not the bare program");
}

TEST(PeImage, HostileImagesGiveOneErrorLine) {
  constexpr uint32_t kDir = 0x80000000u;
  const std::string good = MakePeFixture(PeFixtureOf(test::PeStubResources()));
  auto with = [&](size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  auto le32 = [](uint32_t v) {
    std::string s;
    platform::PutLe32(&s, v);
    return s;
  };
  const size_t rsrcHeader = PeLayout::SectionTable(false) + 40;
  // Directories of 24 bytes each (one entry): root at 0, type at 24, name at 48.
  const std::string dataEntry = le32(0x2000 + 88) + le32(4) + le32(0) + le32(0) + "data";
  struct Case {
    const char* what;
    std::string image;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", "not a Windows program"},
      {"only MZ", "MZ", "not a Windows program"},
      {"an ELF program",
       "\x7F"
       "ELF" +
           std::string(100, '\0'),
       "not a Windows program"},
      {"truncated in the PE header", good.substr(0, PeLayout::kPe + 10),
       "not a Windows program (no PE header where its DOS header points)"},
      {"e_lfanew beyond the file", with(0x3C, le32(0xFFFFFFF0)),
       "not a Windows program (no PE header where its DOS header points)"},
      {"an ARM64 program", with(PeLayout::kCoff, "\x64\xAA"), "not an x86-64 Windows program"},
      {"PE32+ magic on an x86 program", with(PeLayout::kCoff, "\x4C\x01"),
       "not an x86-64 Windows program"},
      {"an optional header beyond the file", with(PeLayout::kCoff + 16, "\xFF\xFF"),
       "a damaged Windows program (its headers do not fit the file)"},
      {"a file alignment of 3", with(PeLayout::kOptional + 36, le32(3)),
       "a damaged Windows program (its headers do not fit the file)"},
      {"more sections than the file holds", with(PeLayout::kCoff + 2, "\xFF\xFF"),
       "a damaged Windows program (its section table)"},
      // The resource section, at offset 0, was written over the headers.
      {"headers whose size leaves out the section table",
       with(PeLayout::kOptional + 60, le32(0)), "a damaged Windows program (its section table)"},
      {"a section out of the file", with(rsrcHeader + 20, le32(0xFFFFFF00)),
       "a damaged Windows program (section 2 lies outside the file)"},
      {"truncated in the resource section", good.substr(0, 0x700),
       "a damaged Windows program (section 2 lies outside the file)"},
      {"the resource address in no section", with(PeLayout::Directories(false) + 16, le32(0x90000)),
       "damaged resource section (its address lies in no section)"},
      {"a directory loop", MakePeFixture(PeTree(PeRawTree({{{6, kDir | 24}}, {{9, kDir | 0}}}))),
       "damaged resource section (a loop in its directories)"},
      {"two types sharing a directory",
       MakePeFixture(PeTree(PeRawTree({{{5, kDir | 24}, {6, kDir | 24}}, {}}))),
       "damaged resource section (a loop in its directories)"},
      {"deeper than three levels",
       MakePeFixture(
           PeTree(PeRawTree({{{6, kDir | 24}}, {{9, kDir | 48}}, {{1041, kDir | 72}}, {}}))),
       "damaged resource section (deeper than three levels)"},
      {"data where a directory belongs", MakePeFixture(PeTree(PeRawTree({{{6, 24}}}, dataEntry))),
       "damaged resource section (data where a directory belongs)"},
      {"data outside the file",
       MakePeFixture(PeTree(PeRawTree({{{6, kDir | 24}}, {{9, kDir | 48}}, {{1041, 72}}},
                                      le32(0x7FFF0000) + le32(4) + le32(0) + le32(0)))),
       "damaged resource section (a resource's data outside the file)"},
      {"a data entry outside the tree",
       MakePeFixture(PeTree(PeRawTree({{{6, kDir | 24}}, {{9, kDir | 48}}, {{1041, 0x7FFF0}}}))),
       "damaged resource section (a data entry outside it)"},
      {"a name outside the tree",
       MakePeFixture(PeTree(PeRawTree({{{kDir | 0x7FFFFFF0, kDir | 24}}, {}}))),
       "damaged resource section (a name outside it)"},
      {"more entries than the tree holds",
       MakePeFixture(PeTree(std::string(12, '\0') + std::string("\0\0\xFF\xFF", 4))),
       "damaged resource section (a directory outside it)"},
  };
  for (const Case& c : cases) {
    PeImage image;
    std::string error;
    EXPECT_FALSE(image.Read(c.image, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // A good tree of the same shape is read, so that the cases above fail for
  // their fault alone.
  PeImage image;
  std::string error;
  EXPECT_TRUE(image.Read(MakePeFixture(PeTree(PeRawTree(
                             {{{6, kDir | 24}}, {{9, kDir | 48}}, {{1041, 72}}}, dataEntry))),
                         &error))
      << error;
  ASSERT_EQ(image.resources().size(), 1u);
  EXPECT_EQ(image.resources()[0].data, "data");
}

// Windows finds only one of two resources of the same type, name and
// language, and Put would replace one of them and keep the other: a tree that
// lists one twice is damaged. Names are the same in any case of their letters.
TEST(PeImage, ATreeThatListsOneResourceTwiceIsRefused) {
  constexpr uint32_t kDir = 0x80000000u;
  using test::kPeTreeNameLowerA;
  using test::kPeTreeNameUpperA;
  std::string dataEntry;
  // The name directory at 48 has two entries and takes 32 bytes, so the data entry lies at 80 and
  // its data at 96.
  for (uint32_t field : {0x2000u + 96, 4u, 0u, 0u}) platform::PutLe32(&dataEntry, field);
  dataEntry += "data";
  auto twoLanguages = [&](uint32_t first, uint32_t second) {
    // Both languages lead to the same data entry at 80. That is allowed, unlike a shared
    // directory: the case with 1041 and 1033 reads as two resources.
    return PeRawTree({{{6, kDir | 24}}, {{9, kDir | 48}}, {{first, 80}, {second, 80}}}, dataEntry);
  };
  struct Case {
    const char* what;
    std::string tree;
    bool twice;
  };
  // The last three cases differ from the refused ones in one part of the key, so they show that
  // the check compares type, name and language together and does not refuse two entries as such.
  const Case cases[] = {
      {"one language twice", twoLanguages(1041, 1041), true},
      {"one number twice", test::PeTreeOfTwoNames(9, 9), true},
      {"one name twice", test::PeTreeOfTwoNames(kPeTreeNameUpperA, kPeTreeNameUpperA), true},
      {"one name in two cases", test::PeTreeOfTwoNames(kPeTreeNameUpperA, kPeTreeNameLowerA), true},
      {"two languages", twoLanguages(1041, 1033), false},
      {"two numbers", test::PeTreeOfTwoNames(9, 10), false},
      {"a name and a number", test::PeTreeOfTwoNames(kPeTreeNameUpperA, 9), false},
  };
  for (const Case& c : cases) {
    PeImage image;
    std::string error;
    const bool read = image.Read(MakePeFixture(PeTree(c.tree)), &error);
    if (c.twice) {
      EXPECT_FALSE(read) << c.what;
      EXPECT_EQ(error, "damaged resource section (one type, name and language listed twice)")
          << c.what;
      // A failed read must not leave the first of the two behind, where a caller could take it for
      // the program's resource.
      EXPECT_TRUE(image.resources().empty()) << c.what;
    } else {
      EXPECT_TRUE(read) << c.what << ": " << error;
      EXPECT_EQ(image.resources().size(), 2u) << c.what;
    }
  }
}

TEST(PeImage, NoCutOrDamagedByteOfAnImageCrashesTheReaderOrTheWriter) {
  const std::string good = MakePeFixture(PeFixtureOf(test::PeStubResources(), "overlay"));
  auto readAndWrite = [](const std::string& bytes) {
    PeImage image;
    std::string error, out;
    // Either answer is accepted for a damaged image, as long as nothing crashes and the message is
    // one line.
    if (!image.Read(bytes, &error)) {
      EXPECT_EQ(error.find('\n'), std::string::npos);
      return;
    }
    // More than a page, so that the writer has to recompute the layout from header fields that may
    // be damaged.
    image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, std::string(5000, 'A'), 0});
    if (image.Write(&out, &error)) {
      PeImage again;
      // Write may refuse too, but what it does write must be readable again.
      EXPECT_TRUE(again.Read(out, &error)) << error;
    }
  };
  // Steps of 7 keep the number of cuts down and, as 7 is odd, still cut at both even and odd
  // offsets.
  for (size_t size = 0; size < good.size(); size += 7) readAndWrite(good.substr(0, size));
  const size_t rsrc = Sections(good)[1].rawPointer;
  // Covers the headers, the sections before .rsrc and the first 0x200 bytes of its tree. The XOR
  // flips every bit, so each round really changes its byte.
  for (size_t at = 0; at < rsrc + 0x200; ++at) {
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
    readAndWrite(damaged);
  }
}

TEST(PutBundle, StringsFillTheirBlockAndTheDownloadPageIsString133) {
  // A block 9 in the stub, whose string 140 the bundle does not give, and one
  // in English, which stays.
  std::vector<PeResource> list = test::PeStubResources();
  std::string oldBlock;
  for (int i = 0; i < 16; ++i)
    oldBlock += i == 12 ? std::string("\x01\0x\0", 4) : std::string(2, '\0');
  list.push_back({PeId::Number(kPeTypeString), PeId::Number(9), 1041, oldBlock, 0});
  list.push_back({PeId::Number(kPeTypeString), PeId::Number(9), 1033, oldBlock, 0});
  PeImage image = ReadImage(MakePeFixture(PeFixtureOf(list)));

  bundle::ResourceBundle bundle;
  bundle.Add("STRING", 128, 1041, "\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC");  // ダミー
  bundle.Add("STRING", 131, 1041, "GADGET");
  bundle.Add("string", 132, 1041, "");
  bundle.Add("STRING", 20, 1041, "block two");
  bundle.AddNamed("SETTING", "downloadPageAddress", 0, "https://x/");
  std::string error;
  ASSERT_TRUE(PutBundle(bundle, &image, &error)) << error;
  image = ReadImage(WriteImage(image));

  std::string block;
  const std::u16string strings[16] = {u"\u30C0\u30DF\u30FC", u"", u"", u"GADGET", u"",
                                      u"https://x/"};
  for (const std::u16string& s : strings) {
    platform::PutLe16(&block, static_cast<uint16_t>(s.size()));
    block += Utf16Le(s);
  }
  EXPECT_EQ(image.Find(PeId::Number(kPeTypeString), PeId::Number(9), 1041)->data, block);
  EXPECT_EQ(image.Find(PeId::Number(kPeTypeString), PeId::Number(9), 1033)->data, oldBlock);
  const std::string& two = image.Find(PeId::Number(kPeTypeString), PeId::Number(2), 1041)->data;
  EXPECT_EQ(two.substr(8, 2 + 18), std::string("\x09\0", 2) + Utf16Le(u"block two"));
  EXPECT_EQ(two.size(), 2 * 16 + 18u);
}

// An ICO file of count images, image i being i + 1 bytes of 'a' + i.
std::string Ico(int count) {
  // A zero word, the kind 1 for icons, and below the count. Entries of 16 bytes follow, then the
  // images.
  std::string ico("\0\0\1\0", 4);
  platform::PutLe16(&ico, static_cast<uint16_t>(count));
  // The images are gathered apart because the entries, which come first in the file, must already
  // state where each image will lie.
  std::string images;
  for (int i = 0; i < count; ++i) {
    ico += std::string{static_cast<char>(16 * (i + 1)), static_cast<char>(16 * (i + 1)), 0, 0};
    platform::PutLe16(&ico, 1);
    platform::PutLe16(&ico, 32);
    platform::PutLe32(&ico, static_cast<uint32_t>(i + 1));
    // The offset counts from the start of the file. With three images the entries end at 6 + 48 =
    // 54, so the images of 1, 2 and 3 bytes lie at 54, 55 and 57.
    platform::PutLe32(&ico, static_cast<uint32_t>(6 + 16 * count + images.size()));
    images += std::string(i + 1, static_cast<char>('a' + i));
  }
  return ico + images;
}

// A group icon that shows the RT_ICONs ids.
std::string Group(const std::vector<uint16_t>& ids) {
  std::string group("\0\0\1\0", 4);
  platform::PutLe16(&group, static_cast<uint16_t>(ids.size()));
  for (uint16_t id : ids) {
    // The first 12 bytes are those of an ICO entry (size, planes, depth, length). The file offset
    // that would follow there is replaced by the 16-bit number of an RT_ICON resource.
    group += std::string("\x10\x10\0\0\1\0\x20\0\1\0\0\0", 12);
    platform::PutLe16(&group, id);
  }
  return group;
}

TEST(PutBundle, PicturesReplaceTheirGroupAndItsImagesGetUnusedNumbers) {
  std::vector<PeResource> list = test::PeStubResources();
  const PeId icon = PeId::Number(kPeTypeIcon), group = PeId::Number(kPeTypeGroupIcon);
  // Group 153 shows icons 1 and 2; the program's own group 1 shows 2 and 3.
  list.push_back({group, PeId::Number(153), 1041, Group({1, 2}), 0});
  list.push_back({group, PeId::Number(1), 1041, Group({2, 3}), 0});
  for (uint16_t id : {1, 2, 3}) list.push_back({icon, PeId::Number(id), 1041, "old image", 0});
  list.push_back({PeId::Number(kPeTypeBitmap), PeId::Number(140), 1041, "old bitmap", 0});
  PeImage image = ReadImage(MakePeFixture(PeFixtureOf(list)));

  bundle::ResourceBundle bundle;
  bundle.Add("ICON", 153, 1041, Ico(3));
  bundle.Add("BITMAP", 140, 1041, "BM" + std::string(12, 'h') + "pixels");
  bundle.Add("BITMAP", 148, 1041, "BM" + std::string(12, 'h') + "more pixels");
  std::string error;
  ASSERT_TRUE(PutBundle(bundle, &image, &error)) << error;
  image = ReadImage(WriteImage(image));

  EXPECT_EQ(image.Find(PeId::Number(kPeTypeBitmap), PeId::Number(140), 1041)->data, "pixels");
  EXPECT_EQ(image.Find(PeId::Number(kPeTypeBitmap), PeId::Number(148), 1041)->data, "more pixels");
  // Icon 1 went with its group; 2 stays, since group 1 shows it; the new
  // images take 1, 4 and 5.
  const std::string ico = Ico(3);
  std::string expected = ico.substr(0, 6);
  const uint16_t ids[] = {1, 4, 5};
  for (int i = 0; i < 3; ++i) {
    expected += ico.substr(6 + 16 * i, 12);
    platform::PutLe16(&expected, ids[i]);
    EXPECT_EQ(image.Find(icon, PeId::Number(ids[i]), 1041)->data, std::string(i + 1, 'a' + i));
  }
  EXPECT_EQ(image.Find(group, PeId::Number(153), 1041)->data, expected);
  EXPECT_EQ(image.Find(group, PeId::Number(1), 1041)->data, Group({2, 3}));
  EXPECT_EQ(image.Find(icon, PeId::Number(2), 1041)->data, "old image");
  EXPECT_EQ(image.Find(icon, PeId::Number(3), 1041)->data, "old image");
  size_t icons = 0;
  for (const PeResource& r : image.resources()) icons += r.type == icon ? 1 : 0;
  EXPECT_EQ(icons, 5u);
}

TEST(PutBundle, RefusesWhatHasNoPlaceInAWindowsProgram) {
  struct Case {
    const char* type;
    std::string name;
    std::string data;
    const char* error;
  };
  std::string farImage = Ico(1);
  farImage.replace(6 + 12, 4, std::string("\xFF\xFF\0\0", 4));
  const Case cases[] = {
      {"ICON", "", "\0\0\2\0", "icon 7: not an ICO icon"},
      {"ICON", "", std::string("\0\0\1\0\0\0", 6), "icon 7: not an ICO icon"},
      {"ICON", "", farImage, "icon 7: not an ICO icon"},
      {"BITMAP", "", "BM", "bitmap 7: not a BMP picture"},
      {"MIDI", "", "x", "the resource MIDI 7 has no place in a Windows program"},
      {"SETTING", "homePage", "x",
       "the resource SETTING homePage has no place in a Windows program"},
  };
  for (const Case& c : cases) {
    bundle::ResourceBundle bundle;
    if (c.name.empty()) {
      bundle.Add(c.type, 7, 1041, c.data);
    } else {
      bundle.AddNamed(c.type, c.name, 0, c.data);
    }
    PeImage image = ReadImage(MakePeFixture(PeFixtureOf()));
    std::string error;
    EXPECT_FALSE(PutBundle(bundle, &image, &error)) << c.type;
    EXPECT_EQ(error, c.error);
  }
}

TEST(WriteInstaller, AWindowsStubGetsTheBundleAsItsOwnResources) {
  test::TestFolder folder{"maker"};
  const fs::path root = folder.path();
  test::MakeAddOnAndStub(root);
  const std::string stub = MakePeFixture(PeFixtureOf(test::PeStubResources(), "ov"));
  test::WriteBytes(root / "stub.exe", stub);
  fs::create_directories(root / "pictures");
  test::WriteBytes(root / "pictures" / "icon153.ico", Ico(2));
  InstallerRequest request;
  request.source = (root / "MyGadget").string();
  request.stub = (root / "stub.exe").string();
  request.output = (root / "setup.exe").string();
  request.title = "Clock";
  request.pictures = (root / "pictures").string();
  std::string error;
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;

  const std::string installer = test::ReadBytes(root / "setup.exe");
  EXPECT_EQ(LayoutProblems(installer), "");
  PeImage image = ReadImage(installer);
  EXPECT_EQ(image.Find(PeId::Name("BIN"), PeId::Number(151), 1041)->data.substr(0, 2), "AP");
  EXPECT_NE(image.Find(PeId::Name("BIN"), PeId::Number(154), 1041)->data.find("<title>Clock"),
            std::string::npos);
  EXPECT_NE(image.Find(PeId::Number(kPeTypeString), PeId::Number(9), 1041), nullptr);
  EXPECT_NE(image.Find(PeId::Number(kPeTypeGroupIcon), PeId::Number(153), 1041), nullptr);
  EXPECT_EQ(image.Find(PeId::Number(5), PeId::Number(102), 1041)->data, "dialog 102 template");
  EXPECT_EQ(installer.substr(installer.size() - 2), "ov");
  bundle::ResourceBundle bundle;
  EXPECT_FALSE(bundle.ReadFromFile(request.output)) << "no bundle is appended";

  // A stub that is not a program of the kind leaves no installer.
  test::WriteBytes(root / "stub.exe", "MZ a DOS program");
  fs::remove(request.output);
  EXPECT_FALSE(MakeInstaller(request, &error));
  EXPECT_EQ(error, request.stub + ": not a Windows program");
  EXPECT_FALSE(fs::exists(request.output));
}

// What a Windows installer says of itself in Explorer's Properties: one
// version resource, Japanese, in place of every one the stub carried; and the
// header flags that make Windows run it from memory.
TEST(WriteInstaller, AWindowsInstallerCarriesItsOwnVersionResourceAndRunsFromMemory) {
  test::TestFolder folder{"maker"};
  const fs::path root = folder.path();
  test::MakeAddOnAndStub(root);
  std::vector<PeResource> list = test::PeStubResources();
  // Together with the stub's own version resource these differ in number or in language. Replacing
  // just 1 in Japanese would leave them, and Windows might show their texts.
  list.push_back({PeId::Number(kPeTypeVersion), PeId::Number(1), 1033, "English version", 0});
  list.push_back({PeId::Number(kPeTypeVersion), PeId::Number(2), 1041, "another", 0});
  test::WriteBytes(root / "stub.exe", MakePeFixture(PeFixtureOf(list)));
  const uint16_t stubFlags = Le16(test::ReadBytes(root / "stub.exe"), PeLayout::kCoff + 18);
  // "ミニ工房": the author.
  const std::string author = "\xE3\x83\x9F\xE3\x83\x8B\xE5\xB7\xA5\xE6\x88\xBF";
  InstallerRequest request;
  request.source = (root / "MyGadget").string();
  request.stub = (root / "stub.exe").string();
  request.output = (root / "Clock setup.exe").string();
  request.title = test::kTitleUtf8;
  request.author = author;
  request.addonVersion = "2.10.65535";
  std::string error;
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;

  const std::string installer = test::ReadBytes(request.output);
  EXPECT_EQ(LayoutProblems(installer), "");
  // The two bits ask Windows to copy the program to the swap file before running it, one when it
  // lies on removable media and the other when it lies on a network. The stub's other flags must
  // stay.
  EXPECT_EQ(Le16(installer, PeLayout::kCoff + 18), stubFlags | 0x0C00);
  PeImage image = ReadImage(installer);
  std::vector<std::string> versions;
  for (const PeResource& r : image.resources()) {
    if (r.type == PeId::Number(kPeTypeVersion))
      versions.push_back(test::PeIdText(r.name) + " " + std::to_string(r.language));
  }
  EXPECT_EQ(versions, std::vector<std::string>{"1 1041"});
  const PeResource* version = image.Find(PeId::Number(kPeTypeVersion), PeId::Number(1), 1041);
  ASSERT_NE(version, nullptr);
  test::VersionReadBack v = test::ReadVersion(version->data);
  EXPECT_EQ(v.problems, "");
  // Each version number takes two words with two parts apiece: 2.10.65535 becomes 0x0002000A and
  // 0xFFFF0000, the missing fourth part being 0. The pair appears twice, for the file and for the
  // product.
  EXPECT_EQ(v.fixed, (std::vector<uint32_t>{0xFEEF04BD, 0x00010000, 0x0002000A, 0xFFFF0000,
                                            0x0002000A, 0xFFFF0000, 0x3F, 0, 0x40004, 1, 0, 0, 0}));
  const std::u16string title = u"\u30DF\u30CB\u6642\u8A08";
  // The key's first half, 0411, is Japanese (1041) and its second, 03A4, is code page 932. The
  // translations checked below must name the same pair, as Windows uses it to find these texts.
  // The two file names come from the output path, one without its extension.
  const std::map<std::string, std::u16string> strings = {
      {"041103A4\\CompanyName", u"\u30DF\u30CB\u5DE5\u623F"},
      {"041103A4\\FileDescription", title},
      {"041103A4\\FileVersion", u"2.10.65535.0"},
      {"041103A4\\InternalName", u"Clock setup"},
      {"041103A4\\OriginalFilename", u"Clock setup.exe"},
      {"041103A4\\ProductName", title},
      {"041103A4\\ProductVersion", u"2.10.65535.0"},
  };
  EXPECT_EQ(v.strings, strings);
  EXPECT_EQ(v.translations, (std::vector<uint16_t>{0x0411, 932}));

  // Without an author there is no CompanyName; the version is 1.0.0.0.
  request.author.reset();
  // Takes the default from a fresh request, so the test follows the default of the request and not
  // a value of its own.
  request.addonVersion = InstallerRequest().addonVersion;
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;
  // The second run writes to the same path, so the installer of the first is replaced.
  image = ReadImage(test::ReadBytes(request.output));
  v = test::ReadVersion(image.Find(PeId::Number(kPeTypeVersion), PeId::Number(1), 1041)->data);
  EXPECT_EQ(v.problems, "");
  EXPECT_EQ(v.strings.count("041103A4\\CompanyName"), 0u);
  // A missing key would give an empty string here and fail the comparison.
  EXPECT_EQ(v.strings["041103A4\\FileVersion"], u"1.0.0.0");
  EXPECT_EQ(v.fixed.at(2), 0x00010000u);
  EXPECT_EQ(v.fixed.at(3), 0u);
}

// A descriptor file that names the add-on's version gives it to the version
// resource when --addon-version does not, so that Explorer and the installer
// tell the same version.
TEST(WriteInstaller, TheVersionResourceTakesTheDescriptorFilesVersion) {
  test::TestFolder folder{"maker"};
  const fs::path root = folder.path();
  test::MakeAddOnAndStub(root);
  test::WriteBytes(root / "stub.exe", MakePeFixture(PeFixtureOf(test::PeStubResources())));
  test::WriteBytes(root / "descriptor.xml",
                   "<exegadget><title>t</title><dirname>MyGadget</dirname>"
                   "<version>3.04</version></exegadget>");
  InstallerRequest request;
  request.source = (root / "MyGadget").string();
  request.stub = (root / "stub.exe").string();
  request.output = (root / "setup.exe").string();
  request.descriptor = (root / "descriptor.xml").string();
  std::string error;
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;
  PeImage image = ReadImage(test::ReadBytes(request.output));
  const PeResource* version = image.Find(PeId::Number(kPeTypeVersion), PeId::Number(1), 1041);
  ASSERT_NE(version, nullptr);
  test::VersionReadBack v = test::ReadVersion(version->data);
  EXPECT_EQ(v.problems, "");
  EXPECT_EQ(v.strings["041103A4\\FileVersion"], u"3.4.0.0");
  EXPECT_EQ(v.fixed.at(2), 0x00030004u);
}

// A node of a version resource says its length in 16 bits: texts that do not
// fit are refused, not wrapped into a resource that Windows misreads.
TEST(WriteInstaller, ATitleTooLongForTheVersionResourceIsRefused) {
  test::TestFolder folder{"maker"};
  const fs::path root = folder.path();
  test::MakeAddOnAndStub(root);
  test::WriteBytes(root / "stub.exe", MakePeFixture(PeFixtureOf(test::PeStubResources())));
  InstallerRequest request;
  request.source = (root / "MyGadget").string();
  request.stub = (root / "stub.exe").string();
  request.output = (root / "setup.exe").string();
  // The title is stored as both FileDescription and ProductName. Either one's 40000 bytes would
  // fit in a 16-bit length, but the node that holds them both would need more than 80000.
  request.title = std::string(20000, 'T');  // twice 40000 bytes of UTF-16
  std::string error;
  EXPECT_FALSE(MakeInstaller(request, &error));
  EXPECT_EQ(error, "the texts of the version resource are too long");
  EXPECT_FALSE(fs::exists(request.output));
  // Now the two copies take 64000 bytes, which leaves room below 65535 for the other texts and
  // headers.
  request.title = std::string(16000, 'T');
  EXPECT_TRUE(MakeInstaller(request, &error)) << error;
  PeImage image = ReadImage(test::ReadBytes(request.output));
  test::VersionReadBack v =
      test::ReadVersion(image.Find(PeId::Number(kPeTypeVersion), PeId::Number(1), 1041)->data);
  EXPECT_EQ(v.problems, "");
  // The full length shows that a title near the limit is stored whole and not cut.
  EXPECT_EQ(v.strings["041103A4\\ProductName"].size(), 16000u);
}

// Stamping twice with the same inputs (a fixed GUID) gives the same bytes,
// for a Windows stub and for a Linux one; another GUID gives other bytes.
TEST(WriteInstaller, TheSameInputsGiveTheSameBytes) {
  test::TestFolder folder{"maker"};
  const fs::path root = folder.path();
  test::MakeAddOnAndStub(root);
  test::WriteBytes(root / "stub.exe", MakePeFixture(PeFixtureOf(test::PeStubResources(), "ov")));
  for (const char* stub : {"stub.exe", "stub"}) {
    SCOPED_TRACE(stub);
    std::vector<std::string> made;
    for (const char* run : {"a", "b", "c"}) {
      // Each run gets a folder of its own but the same file name, because the name is written into
      // the version resource and would by itself make the bytes differ.
      fs::create_directories(root / run);
      InstallerRequest request;
      request.source = (root / "MyGadget").string();
      request.stub = (root / stub).string();
      request.output = (root / run / "setup.exe").string();
      request.title = test::kTitleUtf8;
      request.author = "Author";
      // Runs a and b share a GUID and c has another, so one loop yields both the equal pair and
      // the different one. run is made a string because two char pointers would be compared by
      // address.
      request.guid = std::string(run) == "c" ? "{00000000-0000-0000-0000-000000000002}"
                                             : "{00000000-0000-0000-0000-000000000001}";
      std::string error;
      ASSERT_TRUE(MakeInstaller(request, &error)) << error;
      made.push_back(test::ReadBytes(request.output));
    }
    // Compared inside EXPECT_TRUE so that a failure does not print both installers.
    EXPECT_TRUE(made[0] == made[1]) << "two stamps differ";
    EXPECT_FALSE(made[0] == made[2]) << "the GUID made no difference";
  }
}

// A Windows program in memory as the check reads it.
bundle::ReadAt ReadAtOfBytes(const std::string& bytes) {
  return [&bytes](uint64_t offset, char* out, size_t size) {
    if (offset > bytes.size() || bytes.size() - offset < size) return false;
    std::copy_n(bytes.data() + offset, size, out);
    return true;
  };
}
bool CheckPasses(const std::string& bytes) {
  return bundle::PeCheckPasses(ReadAtOfBytes(bytes), bytes.size());
}

// The run-from-swap flags go by the installer's size: a small one keeps
// them, a large one loses them, also when the stub is an installer that had
// them; the large one is mapped from its file, passes its check and is made
// byte for byte again from the same inputs.
TEST(WriteInstaller, OnlyASmallWindowsInstallerRunsFromSwap) {
  test::TestFolder folder{"maker"};
  const fs::path root = folder.path();
  test::MakeAddOnAndStub(root);
  test::WriteBytes(root / "stub.exe", MakePeFixture(PeFixtureOf(test::PeStubResources())));
  const uint16_t stubFlags = Le16(test::ReadBytes(root / "stub.exe"), PeLayout::kCoff + 18);
  fs::create_directories(root / "Large" / "img");
  test::WriteBytes(root / "Large" / "gadget.xml", "<gadget/>");
  test::WriteBytes(root / "Large" / "img" / "big.bin",
                   test::VaryingBytes(static_cast<size_t>(kPeLargeResources), 9));
  struct Step {
    const char* source;
    const char* stub;
    const char* output;
    bool large;
  };
  for (const char* run : {"a", "b"}) fs::create_directories(root / run);
  for (const Step& step : {Step{"MyGadget", "stub.exe", "a/small.exe", false},
                           Step{"Large", "a/small.exe", "a/large.exe", true},
                           Step{"Large", "a/small.exe", "b/large.exe", true},
                           Step{"MyGadget", "a/large.exe", "b/small.exe", false}}) {
    SCOPED_TRACE(step.output);
    InstallerRequest request;
    request.source = (root / step.source).string();
    request.stub = (root / step.stub).string();
    request.output = (root / step.output).string();
    request.title = test::kTitleUtf8;
    request.guid = "{00000000-0000-0000-0000-000000000001}";
    std::string error;
    ASSERT_TRUE(MakeInstaller(request, &error)) << error;
    const std::string installer = test::ReadBytes(request.output);
    EXPECT_EQ(LayoutProblems(installer), "");
    EXPECT_EQ(Le16(installer, PeLayout::kCoff + 18), step.large ? stubFlags : stubFlags | 0x0C00);
    const auto sections = Sections(installer);
    const SectionView* rsrc = FindSection(sections, ".rsrc");
    ASSERT_NE(rsrc, nullptr);
    if (step.large) {
      EXPECT_EQ(rsrc->rawPointer % 4096, 0u);
    }
    EXPECT_TRUE(CheckPasses(installer));
  }
  EXPECT_TRUE(test::ReadBytes(root / "a/large.exe") == test::ReadBytes(root / "b/large.exe"));
}

// The stub with the bundle put, written and stamped; the archive from a file
// when one is given.
std::string StampedProgram(const std::string& stub, const bundle::ResourceBundle& bundle,
                           const bundle::BundleFileData& fileData = {}) {
  PeImage image = ReadImage(stub);
  std::string error;
  std::vector<PePiece> pieces;
  EXPECT_TRUE(PutBundle(bundle, &image, &error, fileData)) << error;
  EXPECT_TRUE(image.Write(&pieces, &error)) << error;
  EXPECT_TRUE(StampCheckValue(&pieces, &error)) << error;
  return JoinPieces(pieces);
}

// check_value_covers_only_archive_and_descriptor: the check value of a
// written program covers every byte of it but the value and the fields that
// signing writes, so that a flip in its code, its string table, a dialog or
// its manifest is found as one in the archive is. The value of the stub is
// replaced, the PE checksum matches, and an archive copied from a file gives
// the same program as the archive in memory.
TEST(StampCheckValue, EveryByteButTheFieldsThatSigningWritesIsCovered) {
  const PeId bin = PeId::Name("BIN");
  std::vector<PeResource> list = test::PeStubResources();
  list.push_back({bin, PeId::Number(155), 1041, "a stale check value", 0});
  const std::string stub = MakePeFixture(PeFixtureOf(list));
  const std::string archive = "AP\0\0" + test::VaryingBytes(5000, 9);
  bundle::ResourceBundle bundle;
  bundle.Add("STRING", 129, 1041, "\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xB9\xE3\x83\x88");
  bundle.Add("BIN", 151, 1041, archive);
  bundle.Add("BIN", 154, 1041, "<exegadget/>");
  const std::string program = StampedProgram(stub, bundle);
  ASSERT_TRUE(CheckPasses(program));

  test::TestFolder folder{"maker"};
  test::WriteBytes(folder.path() / "archive", "head" + archive);
  platform::File file;
  ASSERT_TRUE(file.OpenRead(platform::ProgramPath((folder.path() / "archive").string())));
  bundle::ResourceBundle placeholder = bundle;
  placeholder.Add("BIN", 151, 1041, "");
  const bundle::BundleEntry* entry = placeholder.Find("BIN", 151, 1041);
  EXPECT_TRUE(StampedProgram(stub, placeholder,
                             {{entry, platform::FileRange{&file, 4, archive.size()}}}) == program);

  bundle::PeCheckLayout layout;
  ASSERT_TRUE(bundle::FindPeCheckLayout(ReadAtOfBytes(program), &layout));
  EXPECT_EQ(GetLe32(program.data() + layout.checksum.offset),
            PeChecksum(program, layout.checksum.offset));
  struct Place {
    const char* label;
    size_t offset;
  };
  const Place places[] = {
      {"DOS header", 1},
      {"the PE header's place", 0x3C},
      {"PE signature", PeLayout::kPe + 1},
      {"size of the image", PeLayout::kOptional + 56},
      {"section table", PeLayout::SectionTable(false) + 12},
      {"code", program.find(test::PeFixtureCode().substr(0, 32)) + 7},
      {"string table", program.find(std::string("\xA4\x30\xF3\x30", 4)) + 1},
      {"dialog", program.find("dialog 102 template") + 3},
      {"manifest", program.find("<assembly/>") + 2},
      {"archive", program.find(archive) + 4000},
      {"descriptor", program.find("<exegadget/>") + 5},
      {"check value's tag", layout.value.offset},
      {"check value's CRC", layout.value.offset + 13},
      {"check value's length", layout.value.offset + 16},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.label);
    ASSERT_LT(place.offset, program.size());
    std::string damaged = program;
    damaged[place.offset] ^= 0x10;
    EXPECT_FALSE(CheckPasses(damaged));
  }
  // Every other byte too, and the fields that signing writes are left out.
  for (size_t at = 0; at < program.size(); ++at) {
    std::string damaged = program;
    damaged[at] ^= 0x01;
    const bool leftOut = at - layout.checksum.offset < 4;
    const bool securityEntry = at - layout.securityEntry.offset < 8;
    if (!securityEntry) {
      EXPECT_EQ(CheckPasses(damaged), leftOut) << "flip at " << at;
    }
  }
  EXPECT_FALSE(CheckPasses(program + std::string(8, '\0'))) << "bytes after the end";
  EXPECT_FALSE(CheckPasses(program.substr(0, program.size() - 1))) << "one byte short";
}

// A real Windows program, when TOVIK_PE_SAMPLE names one (the Windows tree's
// tovik-setup.exe, or any mingw-w64 program): every resource survives a
// round trip and the installer's resources.
TEST(PeImage, ARealProgramTakesTheInstallersResources) {
  const char* sample = std::getenv("TOVIK_PE_SAMPLE");
  if (sample == nullptr || *sample == '\0') GTEST_SKIP() << "TOVIK_PE_SAMPLE names no program";
  const std::string original = test::ReadBytes(sample);
  PeImage image = ReadImage(original);
  EXPECT_EQ(PeResourceLines(ReadImage(WriteImage(image))), PeResourceLines(image));
  bundle::ResourceBundle bundle;
  bundle.Add("BIN", 151, 1041, std::string(100000, 'A'));
  bundle.Add("STRING", 129, 1041, "prompt");
  std::string error;
  ASSERT_TRUE(PutBundle(bundle, &image, &error)) << error;
  const std::string written = WriteImage(image);
  const size_t optional = Le32(written, 0x3C) + 24;
  EXPECT_EQ(Le32(written, optional + 64), PeChecksum(written, optional + 64));
  EXPECT_EQ(PeResourceLines(ReadImage(written)), PeResourceLines(image));
}

// Degenerate stubs (a section of no size in memory, one in the headers, one
// beyond the image's size, two that share addresses) were taken, and the
// writer made of them installers that it could not read back. They are
// refused when they are read, each with one line.
TEST(PeImage, DegenerateStubsAreRefusedWithOneLine) {
  const size_t table = PeLayout::SectionTable(false);
  auto with = [](std::string b, std::initializer_list<std::pair<size_t, uint32_t>> fields) {
    for (auto [at, value] : fields) {
      std::string bytes;
      platform::PutLe32(&bytes, value);
      b.replace(at, 4, bytes);
    }
    return b;
  };
  PeFixture bare = PeFixtureOf();
  bare.resources = false;
  const std::string sections[] = {MakePeFixture(PeFixtureOf(test::PeStubResources())),
                                  MakePeFixture(bare)};
  for (const std::string& good : sections) {
    struct Case {
      const char* what;
      std::string image;
      std::string error;
    };
    const Case cases[] = {
        {"no size in memory", with(good, {{table + 40 + 8, 0}}),
         "a damaged Windows program (section 2 has no size in memory)"},
        {"data in the headers", with(good, {{table + 40 + 20, 0x200}}),
         "a damaged Windows program (section 2 lies in the headers)"},
        {"an address in the headers", with(good, {{table + 12, 0x200}}),
         "a damaged Windows program (section 1 lies in the headers)"},
        {"beyond the image's size", with(good, {{table + 40 + 12, 0x100000}}),
         "a damaged Windows program (section 2 lies beyond the image's size)"},
        {"the addresses of the one before", with(good, {{table + 40 + 12, 0x1000}}),
         "a damaged Windows program (section 2 shares its addresses with section 1)"},
        {"the addresses of the one after", with(good, {{table + 12, 0x2000}}),
         "a damaged Windows program (section 2 shares its addresses with section 1)"},
        {"data past the end of the file", with(good, {{table + 40 + 20, 0x10000}}),
         "a damaged Windows program (section 2 lies outside the file)"},
    };
    for (const Case& c : cases) {
      PeImage image;
      std::string error;
      EXPECT_FALSE(image.Read(c.image, &error)) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
}

// An empty resource that the writer laid out last ended exactly at the end
// of the resource section, where the reader found no section for its
// address: the image written could not be read back.
TEST(PeImage, AnEmptyResourceLaidOutLastReadsBack) {
  std::vector<PeResource> list = test::PeStubResources();
  list.push_back({PeId::Number(0x500), PeId::Number(102), 1041, "", 0});
  PeImage image = ReadImage(MakePeFixture(PeFixtureOf(list)));
  image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, "archive", 0});
  PeImage back = ReadImage(WriteImage(image));
  EXPECT_TRUE(SameResources(back.resources(), image.resources()));
}

// The maker reads every Windows installer back before it commits it, with
// the archive left where it was written: the resources read so are those
// put, the archive's data in the file by its size and CRC-32, and an image
// whose holes do not fall on that data, or lie in the headers, is refused.
TEST(PeImage, AnImageReadBackWithoutItsArchiveHasTheResourcesPut) {
  test::TestFolder folder{"maker"};
  const std::string archive = test::VaryingBytes(70001, 5);
  test::WriteBytes(folder.path() / "archive", archive);
  platform::File file;
  ASSERT_TRUE(file.OpenRead(platform::ProgramPath((folder.path() / "archive").string())));
  PeResource inFile{PeId::Name("BIN"), PeId::Number(151), 1041, {}, 0};
  ASSERT_TRUE(ScanFileData({&file, 0, archive.size()}, &inFile.file));
  PeImage image = ReadImage(MakePeFixture(PeFixtureOf(test::PeStubResources(), "overlay")));
  image.Put(inFile);
  std::vector<PePiece> pieces;
  std::string error;
  ASSERT_TRUE(image.Write(&pieces, &error)) << error;
  std::string bytes;
  std::vector<PeHole> holes;
  uint64_t offset = 0;
  for (const PePiece& piece : pieces) {
    if (piece.inFile()) holes.push_back({offset, piece.file});
    if (!piece.inFile()) bytes += piece.bytes;
    offset += piece.size();
  }
  ASSERT_EQ(holes.size(), 1u);
  PeImage back;
  ASSERT_TRUE(back.Read(bytes, holes, &error)) << error;
  EXPECT_TRUE(SameResources(back.resources(), image.resources()));
  const PeResource* read = back.Find(PeId::Name("BIN"), PeId::Number(151), 1041);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->inFile());
  EXPECT_EQ(read->file.crc, platform::Crc32(archive.data(), archive.size()));
  std::string out;
  EXPECT_FALSE(back.Write(&out, &error));

  // A hole one byte off the archive's data, and one in the headers.
  std::vector<PeHole> off = holes;
  off[0].offset += 1;
  EXPECT_FALSE(back.Read(bytes, off, &error));
  EXPECT_EQ(error, "damaged resource section (a resource's data across a hole)");
  std::vector<PeHole> early = holes;
  early[0].offset = 0x100;
  EXPECT_FALSE(back.Read(bytes, early, &error));
  EXPECT_EQ(error, "a damaged Windows program (its section table)");
  // Data that differs from what was put is seen.
  PeResource other = inFile;
  other.file.crc ^= 1;
  image.Put(other);
  ASSERT_TRUE(back.Read(bytes, holes, &error)) << error;
  EXPECT_FALSE(SameResources(back.resources(), image.resources()));
}

// A section's name is any eight bytes: one with a line break gave an error of
// two lines.
TEST(PeImage, ASectionNamedWithALineBreakIsNamedOnOneLine) {
  PeFixture fixture = PeFixtureOf(test::PeStubResources());
  fixture.relocationsMovable = false;
  std::string original = MakePeFixture(fixture);
  original[PeLayout::SectionTable(false) + 2 * 40 + 6] = '\n';
  PeImage image = ReadImage(original);
  image.Put({PeId::Name("BIN"), PeId::Number(151), 1041, std::string(5000, 'A'), 0});
  std::string out, error;
  EXPECT_FALSE(image.Write(&out, &error));
  EXPECT_EQ(error, "the section .reloc? follows the resources in memory and cannot be moved");
}

}  // namespace
}  // namespace tovik::maker

#include "package/pack_archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "pack_test_util.h"

// The replaced operators pair malloc with free; GCC's optimiser cannot see
// that through the inlined gtest factories and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation of this test program, so that a test can show
// that a lying archive never makes the reader allocate what it claims.
namespace {
std::atomic<size_t> largestAllocation{0};
}  // namespace

void* operator new(size_t size) {
  size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::ProgramFolder;
using test::Put32;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

class PackArchiveTest : public ::testing::Test {
 protected:
  // Writes bytes as the archive file and reads its index.
  bool Read(const std::string& bytes, uint32_t startOffset = 0) {
    WriteBytes(archiveNative(), bytes);
    archive_ = PackArchive();
    archive_.SetPath(ProgramFolder(temp_.path()) + "\\archive.pack");
    archive_.startOffset = startOffset;
    return archive_.ReadIndex();
  }
  fs::path archiveNative() const { return temp_.path() / "archive.pack"; }
  // The extraction target, created empty.
  std::string Destination() {
    fs::create_directory(temp_.path() / "dest");
    return ProgramFolder(temp_.path()) + "\\dest";
  }
  fs::path dest() const { return temp_.path() / "dest"; }

  TestFolder temp_{"package"};
  PackArchive archive_;
  platform::RealDisk disk_;
};

std::string Le32(uint32_t v) {
  std::string out(4, '\0');
  Put32(&out, 0, v);
  return out;
}

TEST_F(PackArchiveTest, HeaderCases) {
  const std::string good = ArchiveBuilder().Folder("d").File("d\\f", "data").Build();
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;  // written over the header at at
    bool read;
  };
  const Case cases[] = {
      {"as built", 0, "AP", true},
      {"bytes 2-3 not 0", 2, "OK", true},
      {"header size not 20", 4, Le32(99), true},
      {"total size wrong", 16, Le32(12345), true},
      {"version 2", 8, Le32(2), false},
      {"version 0", 8, Le32(0), false},
      {"magic \"ap\"", 0, "ap", false},
      {"magic \"PA\"", 0, "PA", false},
      {"two entries more than there are", 12, Le32(4), false},
      {"four billion entries", 12, Le32(0xFFFFFFFF), false},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_EQ(Read(bytes), c.read) << c.what;
    EXPECT_EQ(archive_.entries().size(), c.read ? 2u : 0u) << c.what;
  }
}

TEST_F(PackArchiveTest, TruncatedArchivesAreRefused) {
  ArchiveBuilder builder;
  builder.Folder("top").File("top\\file.txt", "abc");
  const std::string bytes = builder.Build();
  const size_t indexEnd = builder.EntryAt(2);
  // Every cut inside the index (header, entry headers, names) fails; a cut in
  // the data area does not concern the index.
  for (size_t length = 0; length < indexEnd; ++length) {
    EXPECT_FALSE(Read(bytes.substr(0, length))) << "cut at " << length;
    EXPECT_TRUE(archive_.entries().empty());
    EXPECT_EQ(archive_.entryCount(), 0u);
  }
  EXPECT_TRUE(Read(bytes.substr(0, indexEnd)));
  EXPECT_FALSE(Read(bytes, 1));  // the archive does not start at 1
  EXPECT_TRUE(Read("padding" + bytes, 7));

  archive_.SetPath(ProgramFolder(temp_.path()) + "\\missing.pack");
  EXPECT_FALSE(archive_.ReadIndex());
}

// An archive inside a larger file, bounded by its length: whatever lies after
// it in the file is never read as part of it, whether the archive names its
// file or reads a range of one that is open.
class ArchiveInsideAFileTest : public PackArchiveTest,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(ArchiveInsideAFileTest, ReadsStopAtTheArchivesLength) {
  ArchiveBuilder builder;
  builder.Folder("top").File("top\\file.txt", "abcdef");
  const std::string archive = builder.Build();
  const size_t indexEnd = builder.EntryAt(2);
  const std::string file = "head" + archive + std::string(100, 'x');
  const std::string path = ProgramFolder(temp_.path()) + "\\archive.pack";
  platform::File open;
  auto read = [&](uint64_t length) {
    open.Close();
    WriteBytes(archiveNative(), file);
    archive_ = PackArchive();
    if (GetParam()) {
      EXPECT_TRUE(open.OpenRead(path));
      archive_.SetRange({&open, 4, length});
    } else {
      archive_.SetPath(path);
      archive_.startOffset = 4;
      archive_.SetLength(length);
    }
    return archive_.ReadIndex();
  };
  // An index or a name that runs past the length is refused, however much
  // the file holds after it.
  for (size_t length : {size_t{0}, size_t{19}, size_t{20}, indexEnd - 1}) {
    EXPECT_FALSE(read(length)) << "length " << length;
    EXPECT_TRUE(archive_.entries().empty());
  }
  // Data that runs past the length is refused before its target is created.
  for (size_t cut : {size_t{1}, size_t{6}}) {
    ASSERT_TRUE(read(archive.size() - cut));
    std::string failure;
    EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), &failure));
    EXPECT_NE(failure.find("beyond the end"), std::string::npos) << failure;
    EXPECT_FALSE(fs::exists(dest() / "top" / "file.txt"));
  }
  ASSERT_TRUE(read(archive.size()));
  ASSERT_TRUE(archive_.ExtractAll(disk_, Destination()));
  EXPECT_EQ(ReadBytes(dest() / "top" / "file.txt"), "abcdef");
}

INSTANTIATE_TEST_SUITE_P(NamedOrOpen, ArchiveInsideAFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Range" : "Path"; });

TEST_F(PackArchiveTest, EntryFieldsAreReadAsStored) {
  ArchiveBuilder builder;
  builder.Add(0x31, "dir", "").Add(0x20, "dir\\a" + test::kSo, "xyz");
  std::string bytes = builder.Build();
  size_t second = builder.EntryAt(1);
  for (int i = 0; i < 16; ++i) bytes[second + 18 + i] = static_cast<char>(i + 1);  // second time
  ASSERT_TRUE(Read(bytes));
  EXPECT_EQ(archive_.entryCount(), 2u);
  EXPECT_EQ(archive_.totalSize(), bytes.size());
  const PackFile& folder = *archive_.entries()[0];
  const PackFile& file = *archive_.entries()[1];
  EXPECT_EQ(folder.attributes, 0x31);
  EXPECT_TRUE(folder.IsFolder());
  EXPECT_FALSE(file.IsFolder());
  EXPECT_EQ(folder.firstTime.year, 2024);
  EXPECT_EQ(file.secondTime.year, 0x0201);
  EXPECT_EQ(file.secondTime.milliseconds, 0x100F);
  EXPECT_EQ(file.name, "dir\\a" + test::kSo);
  EXPECT_EQ(file.nameLength, 8u);
  EXPECT_EQ(file.dataSize, 3u);
  EXPECT_EQ(file.dataOffset, bytes.size() - 3);
}

TEST_F(PackArchiveTest, NameFieldIsCutAtItsFirstZero) {
  ArchiveBuilder builder;
  builder.File("abcdef", "");
  std::string bytes = builder.Build();
  bytes[builder.EntryAt(0) + 48 + 3] = '\0';
  ASSERT_TRUE(Read(bytes));
  EXPECT_EQ(archive_.entries()[0]->name, "abc");
  EXPECT_EQ(archive_.entries()[0]->nameLength, 7u);

  bytes = builder.Build();
  bytes.back() = 'g';  // no 0 byte at all: the whole field is the name
  ASSERT_TRUE(Read(bytes));
  EXPECT_EQ(archive_.entries()[0]->name, "abcdefg");

  bytes = builder.Build();
  Put32(&bytes, builder.EntryAt(0) + 44, 0);  // an empty field
  ASSERT_TRUE(Read(bytes.substr(0, builder.EntryAt(0) + 48)));
  EXPECT_EQ(archive_.entries()[0]->name, "");
}

TEST_F(PackArchiveTest, LyingSizesAreRefusedWithoutAllocatingThem) {
  ArchiveBuilder builder;
  builder.Folder("d").File("d\\f", "data");
  const std::string good = builder.Build();
  const size_t file = builder.EntryAt(1);

  std::string manyEntries = good.substr(0, 20);
  Put32(&manyEntries, 12, 0xFFFFFFFF);
  std::string hugeName = good;
  Put32(&hugeName, file + 44, 0xFFFFFFFF);
  std::string nameJustTooLong = good.substr(0, file + 48 + 4);
  Put32(&nameJustTooLong, file + 44, 5);

  largestAllocation = 0;
  EXPECT_FALSE(Read(manyEntries));
  EXPECT_FALSE(Read(hugeName));
  EXPECT_FALSE(Read(nameJustTooLong));
  EXPECT_LT(largestAllocation.load(), size_t{1} << 20);

  // A 4 GiB file is read as an index entry, but extraction refuses its data
  // before the target exists and without a buffer of that size.
  std::string hugeData = good;
  Put32(&hugeData, file + 36, 0xFFFFFFFF);
  ASSERT_TRUE(Read(hugeData));
  largestAllocation = 0;
  std::string failure;
  EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), &failure));
  EXPECT_LT(largestAllocation.load(), size_t{1} << 20);
  EXPECT_NE(failure.find("beyond the end"), std::string::npos) << failure;
  EXPECT_TRUE(fs::is_directory(dest() / "d"));
  EXPECT_FALSE(fs::exists(dest() / "d" / "f"));
}

TEST_F(PackArchiveTest, DataBeyondTheEndFailsBeforeTheTargetIsCreated) {
  ArchiveBuilder builder;
  builder.Folder("d").File("d\\f", "0123456789");
  std::string bytes = builder.Build();
  Put32(&bytes, builder.EntryAt(1) + 40,
        static_cast<uint32_t>(bytes.size() - 9));  // one byte past the end
  ASSERT_TRUE(Read(bytes));
  EXPECT_FALSE(archive_.ExtractAll(disk_, Destination()));
  EXPECT_FALSE(fs::exists(dest() / "d" / "f"));

  Put32(&bytes, builder.EntryAt(1) + 40, 0xFFFFFFF8);  // offset and size overflow 32 bits together
  ASSERT_TRUE(Read(bytes));
  EXPECT_FALSE(archive_.ExtractAll(disk_, Destination()));
  EXPECT_FALSE(fs::exists(dest() / "d" / "f"));
}

TEST_F(PackArchiveTest, ExtractsFoldersAndFilesInOrder) {
  const std::string big(200 * 1024 + 7, 'b');  // more than one copy chunk
  std::string bytes = ArchiveBuilder()
                          .Folder("top")
                          .File("top\\small.txt", "small")
                          .File("top\\empty", "")
                          .Folder("top\\" + test::kSo)
                          .File("top\\" + test::kSo + "\\" + test::kHyo + ".bin", big)
                          .Build();
  ASSERT_TRUE(Read(bytes));
  // The destination is given without its backslash, and with it.
  ASSERT_TRUE(archive_.ExtractAll(disk_, Destination()));
  ASSERT_TRUE(archive_.ExtractAll(disk_, Destination() + "\\"));
  EXPECT_EQ(ReadBytes(dest() / "top" / "small.txt"), "small");
  EXPECT_TRUE(fs::is_regular_file(dest() / "top" / "empty"));
  EXPECT_EQ(fs::file_size(dest() / "top" / "empty"), 0u);
  EXPECT_EQ(
      ReadBytes(dest() / "top" / test::Utf8Path(test::kSoUtf8 + "/" + test::kHyoUtf8 + ".bin")),
      big);
}

TEST_F(PackArchiveTest, EmptyArchiveExtractsNothing) {
  ASSERT_TRUE(Read(ArchiveBuilder().Build()));
  EXPECT_TRUE(archive_.ExtractAll(disk_, Destination()));
  EXPECT_TRUE(fs::is_empty(dest()));
}

TEST_F(PackArchiveTest, ExistingItemsAreUsedOrReplaced) {
  std::string destination = Destination();
  fs::create_directory(dest() / "folder");
  WriteBytes(dest() / "file-at-folder-place", "keep");
  fs::create_directory(dest() / "folder" / "x");
  WriteBytes(dest() / "folder" / "old.txt", "a much longer old content");
  WriteBytes(dest() / "folder" / "other.txt", "other");
  ASSERT_TRUE(Read(ArchiveBuilder()
                       .Folder("folder")
                       .Folder("file-at-folder-place")
                       .File("folder\\old.txt", "new")
                       .Build()));
  EXPECT_TRUE(archive_.ExtractAll(disk_, destination));
  EXPECT_EQ(ReadBytes(dest() / "file-at-folder-place"), "keep");
  EXPECT_EQ(ReadBytes(dest() / "folder" / "old.txt"), "new");
  EXPECT_EQ(ReadBytes(dest() / "folder" / "other.txt"), "other");

  // A folder where a file is to go stops the extraction.
  ASSERT_TRUE(Read(
      ArchiveBuilder().Folder("folder").File("folder\\x", "data").File("folder\\y", "y").Build()));
  EXPECT_FALSE(archive_.ExtractAll(disk_, destination));
  EXPECT_FALSE(fs::exists(dest() / "folder" / "y"));
}

TEST_F(PackArchiveTest, MissingParentFolderStopsAtThatFile) {
  ASSERT_TRUE(Read(ArchiveBuilder()
                       .File("first.txt", "1")
                       .File("nowhere\\second.txt", "2")
                       .File("third.txt", "3")
                       .Build()));
  std::string failure;
  EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), &failure));
  EXPECT_EQ(failure, "cannot create: nowhere\\second.txt");
  EXPECT_EQ(ReadBytes(dest() / "first.txt"), "1");
  EXPECT_FALSE(fs::exists(dest() / "third.txt"));

  // The same when the destination itself is missing.
  EXPECT_FALSE(archive_.ExtractAll(disk_, ProgramFolder(temp_.path()) + "\\no-such-folder"));
}

TEST_F(PackArchiveTest, LookupIgnoresLetterCaseAndTakesTheFirstMatch) {
  ASSERT_TRUE(
      Read(ArchiveBuilder()
               .Folder("Top")
               .File("Top\\Read Me.TXT", "first")
               .File("Top\\read me.txt", "second")
               .File("Top\\\x83\x41", "a")  // a double-byte character with "A" as its trailing byte
               .Build()));
  platform::File file;
  std::shared_ptr<PackFile> entry = archive_.OpenEntry("top\\READ ME.txt", file);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Top\\Read Me.TXT");
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, entry->dataSize), 5u);
  EXPECT_EQ(std::string(buffer, 5), "first");
  file.Close();
  EXPECT_FALSE(archive_.OpenEntry("top\\read me", file));
  EXPECT_FALSE(file.IsOpen());
  // Trailing bytes are never folded: "\x83\x61" is another character.
  EXPECT_TRUE(archive_.OpenEntry("TOP\\\x83\x41", file));
  EXPECT_FALSE(archive_.OpenEntry("TOP\\\x83\x61", file));

  // Extraction writes each name with the data of its first match.
  ASSERT_TRUE(archive_.ExtractAll(disk_, Destination()));
  EXPECT_EQ(ReadBytes(dest() / "Top" / "read me.txt"), "first");
  EXPECT_EQ(ReadBytes(dest() / "Top" / "Read Me.TXT"), "first");
}

// Fault: only ASCII letters were folded, so that on Windows ａ.txt overwrote
// Ａ.txt with its own data, while on Linux both kept theirs. Names that NTFS
// takes as one now find the first entry's data on every platform, whether
// the file system keeps one item or two.
TEST_F(PackArchiveTest, NamesThatNtfsTakesAsOneGetTheDataOfTheFirst) {
  const std::string a = "G\\\x82\x60.txt", smallA = "G\\\x82\x81.txt";  // Ａ ａ
  const std::string alpha = "G\\\x83\x9F", smallAlpha = "G\\\x83\xBF";  // Α α
  const std::string de = "G\\\x84\x44", smallDe = "G\\\x84\x74";        // Д д
  ASSERT_TRUE(Read(ArchiveBuilder()
                       .Folder("G")
                       .File(a, "first")
                       .File(smallA, "second")
                       .File(alpha, "alpha")
                       .File(smallAlpha, "second alpha")
                       .Folder(de)
                       .File(de + "\\x", "x")
                       .Folder(smallDe)
                       .File(smallDe + "\\y", "y")
                       .Build()));
  platform::File file;
  std::shared_ptr<PackFile> entry = archive_.OpenEntry(smallA, file);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, a);
  file.Close();

  ASSERT_TRUE(archive_.ExtractAll(disk_, Destination()));
  const std::string root = ProgramFolder(dest()) + "\\";
  for (const std::string& name : {a, smallA})
    EXPECT_EQ(ReadBytes(test::NativeOf(root + name)), "first");
  for (const std::string& name : {alpha, smallAlpha}) {
    EXPECT_EQ(ReadBytes(test::NativeOf(root + name)), "alpha");
  }
  EXPECT_EQ(ReadBytes(test::NativeOf(root + smallDe + "\\y")), "y");
  EXPECT_EQ(ReadBytes(test::NativeOf(root + de + "\\x")), "x");
}

TEST_F(PackArchiveTest, NamesLeavingTheDestinationStopWithEarlierEntriesKept) {
  const std::string bad[] = {"..\\evil", "d\\..\\..\\evil", "d/../../evil",
                             "\\evil",   "/tmp/evil",       "C:\\evil",
                             "c:evil",   "d\\..",           "\x82/../evil"};
  for (const std::string& name : bad) {
    fs::remove_all(dest());
    ASSERT_TRUE(Read(ArchiveBuilder()
                         .Folder("d")
                         .File("d\\kept", "k")
                         .File(name, "bad")
                         .File("d\\later", "l")
                         .Build()));
    std::string failure;
    EXPECT_FALSE(archive_.ExtractAll(disk_, Destination(), &failure)) << name;
    EXPECT_EQ(failure, "name leaves the destination: " + name);
    EXPECT_EQ(ReadBytes(dest() / "d" / "kept"), "k") << name;
    EXPECT_FALSE(fs::exists(dest() / "d" / "later")) << name;
    EXPECT_FALSE(fs::exists(temp_.path() / "evil")) << name;
  }
}

}  // namespace
}  // namespace tovik

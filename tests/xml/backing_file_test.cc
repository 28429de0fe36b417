// (Permissions and links: posix/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/xml/backing_file_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::FailingDisk;
using test::ReadBytes;
using test::Recorder;
using test::TestFolder;
using test::WriteBytes;

TEST(BackingFile, LoadHandsTheWholeFileToParse) {
  TestFolder folder{"store"};
  // The length is given because the text holds a zero byte, where a plain C string would end. The
  // 0xFF byte and the CR LF pair must also arrive unchanged: 3 + 1 + 1 + 2 + 4 = 11 bytes.
  const std::string bytes("<a>\0\xFF\r\n</a>", 11);
  WriteBytes(folder.Native("f.xml"), bytes);
  Recorder object;
  EXPECT_TRUE(object.LoadFromFile(folder.Program("f.xml")));
  EXPECT_EQ(object.parsed, bytes);
  // The file is still readable, so a false result now can only be Parse's own answer passed on.
  object.answer = false;
  EXPECT_FALSE(object.LoadFromFile(folder.Program("f.xml")));

  WriteBytes(folder.Native("empty.xml"), "");
  // The count starts again after the two loads above. An empty file still reaches Parse, once and
  // with no bytes, and the load fails because answer is still false.
  object.parses = 0;
  EXPECT_FALSE(object.LoadFromFile(folder.Program("empty.xml")));
  EXPECT_EQ(object.parses, 1);
  EXPECT_EQ(object.parsed, "");
}

TEST(BackingFile, ReadInPiecesHandsTheWholeFileOverInOrder) {
  TestFolder folder{"store"};
  std::string bytes(1 << 20, '\0');
  // The term i / 251 keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256 is
  // 1792 + 1, which is cut to 1. A piece that is lost, doubled or out of order therefore shows in
  // the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  for (size_t size : {size_t{0}, size_t{1}, size_t{256} << 10, bytes.size() - 3}) {
    SCOPED_TRACE(size);
    WriteBytes(folder.Native("f.xml"), bytes.substr(0, size));
    // A starting value that equals none of the sizes proves that the length is reported even for
    // the empty file.
    uint64_t length = 1234;
    std::string read;
    int pieces = 0;
    EXPECT_TRUE(ReadFileInPieces(
        folder.Program("f.xml"), [&](uint64_t n) { length = n; },
        [&](std::string_view piece) {
          // An empty file succeeds with a length of 0 and no piece at all, as an empty piece would
          // fail here.
          EXPECT_FALSE(piece.empty());
          read.append(piece);
          ++pieces;
        }));
    EXPECT_EQ(length, size);
    EXPECT_EQ(read, bytes.substr(0, size));
    // Of the four sizes only the last, 1048573 bytes, is above 262144. How many pieces a smaller
    // file comes in is left open.
    if (size > (size_t{256} << 10)) {
      EXPECT_GT(pieces, 1);
    }
  }
}

TEST(BackingFile, ReadInPiecesOfNothingReadableReadsNothing) {
  TestFolder folder{"store"};
  fs::create_directory(folder.Native("folder.xml"));
  WriteBytes(folder.Native("huge.xml"), "");
  fs::resize_file(folder.Native("huge.xml"), (uint64_t{1} << 32) + 16);
  for (const char* name : {"missing.xml", "folder.xml", "huge.xml"}) {
    bool called = false;
    EXPECT_FALSE(ReadFileInPieces(
        folder.Program(name), [&](uint64_t) { called = true; },
        [&](std::string_view) { called = true; }))
        << name;
    // Not even the length may be reported for a file that is refused, so a caller can take that
    // call as the sign that pieces may follow.
    EXPECT_FALSE(called) << name;
  }
}

TEST(BackingFile, LoadOfNothingReadableDoesNotParse) {
  TestFolder folder{"store"};
  fs::create_directory(folder.Native("folder.xml"));
  Recorder object;
  EXPECT_FALSE(object.LoadFromFile(folder.Program("missing.xml")));
  EXPECT_FALSE(object.LoadFromFile(folder.Program("folder.xml")));
  EXPECT_EQ(object.parses, 0);
}

TEST(BackingFile, LoadRefusesAFileTooLongForParseWithoutReadingIt) {
  TestFolder folder{"store"};
  // Sparse: it takes no room on the disk.
  WriteBytes(folder.Native("huge.xml"), "");
  // Parse takes its length as an unsigned int. Cut to 32 bits, 4294967312 would become 16, and the
  // load would pass for one of a tiny file.
  fs::resize_file(folder.Native("huge.xml"), (uint64_t{1} << 32) + 16);
  Recorder object;
  EXPECT_FALSE(object.LoadFromFile(folder.Program("huge.xml")));
  EXPECT_EQ(object.parses, 0);
}

TEST(BackingFile, SaveWritesExactlyTheTextOverALongerFile) {
  TestFolder folder{"store"};
  WriteBytes(folder.Native("f.xml"), std::string(5000, 'x'));
  Recorder object;
  // The bytes 0x83 0x5C are one Shift_JIS character whose second byte is a backslash. Neither it
  // nor the zero byte may be changed or end the text early.
  object.text = std::string("<r>\x83\x5C\0</r>", 10);
  ASSERT_TRUE(object.SaveToFile(folder.Program("f.xml")));
  EXPECT_EQ(ReadBytes(folder.Native("f.xml")), object.text);
  // No helper file may stay in the folder after a save.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.xml"});
}

TEST(BackingFile, SaveCreatesAFileInAJapaneseFolder) {
  TestFolder folder{"store"};
  // "ダミー", named in UTF-8 on the disk and in Shift_JIS by the program.
  fs::create_directory(folder.Native("\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC"));
  const std::string path = folder.Program("") + "\x83\x5F\x83\x7E\x81\x5B\\engadget.xml";
  Recorder object;
  object.text = "<r/>";
  ASSERT_TRUE(object.SaveToFile(path));
  EXPECT_EQ(ReadBytes(folder.Native("\xE3\x83\x80\xE3\x83\x9F\xE3\x83\xBC/engadget.xml")), "<r/>");
  EXPECT_TRUE(object.LoadFromFile(path));
  EXPECT_EQ(object.parsed, "<r/>");
}

TEST(BackingFile, FailedSaveLeavesTheOldFileAndNoOther) {
  // The calls of a save that succeeds, then each of them failing in turn.
  int calls = 0;
  {
    TestFolder folder{"store"};
    WriteBytes(folder.Native("f.xml"), "the old list");
    Recorder object;
    object.text = "the new list";
    // Made without a number, this disk lets each call succeed and only counts them.
    FailingDisk counting;
    ASSERT_TRUE(object.SaveToFile(folder.Program("f.xml"), counting));
    calls = counting.calls();
  }
  ASSERT_EQ(calls, 3);  // begin, write, commit
  for (int n = 1; n <= calls; ++n) {
    TestFolder folder{"store"};
    WriteBytes(folder.Native("f.xml"), "the old list");
    Recorder object;
    object.text = "the new list";
    // Each save gets its own disk, since the calls are counted per disk and the nth one must fail
    // in both.
    FailingDisk existing(n), fresh(n);
    EXPECT_FALSE(object.SaveToFile(folder.Program("f.xml"), existing)) << existing.Describe(n);
    EXPECT_FALSE(object.SaveToFile(folder.Program("new.xml"), fresh)) << fresh.Describe(n);
    EXPECT_EQ(ReadBytes(folder.Native("f.xml")), "the old list") << existing.Describe(n);
    // The missing new.xml shows that a failed first save leaves no partial file either.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.xml"}) << existing.Describe(n);
  }
}

TEST(BackingFile, SaveRefusesToReplaceAFolder) {
  TestFolder folder{"store"};
  fs::create_directory(folder.Native("f.xml"));
  Recorder object;
  object.text = "x";
  EXPECT_FALSE(object.SaveToFile(folder.Program("f.xml")));
  EXPECT_TRUE(fs::is_directory(folder.Native("f.xml")));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.xml"});
}

}  // namespace
}  // namespace tovik

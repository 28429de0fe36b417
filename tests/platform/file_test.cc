// The file layer's calls as every platform answers them.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/file_fixture.h"
#include "tests/support/file_bytes.h"

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

// "ソ" and "表" in Shift_JIS, whose trailing byte is the backslash, and in UTF-8.
const std::string kSo = "\x83\x5C";
// Shift_JIS is what the program's paths hold, UTF-8 what native names hold; each character is kept
// in both so that a test can act through one form and check through the other.
const std::string kSoUtf8 = "\xE3\x82\xBD";
const std::string kHyo = "\x95\x5C";
const std::string kHyoUtf8 = "\xE8\xA1\xA8";

using test::FileTest;

TEST_F(FileTest, WritesReadsSeeksAndReportsLength) {
  std::string path = root_ + "\\data.bin";
  File out;
  ASSERT_TRUE(out.OpenCreate(path));
  out.Write("hello, world", 12);
  out.Flush();
  out.Close();

  File in;
  ASSERT_TRUE(in.OpenRead(path));
  EXPECT_EQ(in.Length(), 12u);
  // Offset 7 is the "w": 12 - 7 leaves 5 bytes, though the buffer asks for 16.
  in.Seek(7);
  char buffer[16] = {};
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 5u);  // short only at the end
  EXPECT_EQ(std::string(buffer, 5), "world");
  // A seek past the end is no error; the read after it reports 0 bytes instead of throwing.
  in.Seek(100);
  EXPECT_EQ(in.Read(buffer, 4), 0u);
  in.Close();

  ASSERT_TRUE(out.OpenCreate(path));  // truncates
  out.Close();
  EXPECT_EQ(fs::file_size(native_ / "data.bin"), 0u);
}

TEST_F(FileTest, OpeningRefusesWhatIsNoRegularFile) {
  File f;
  EXPECT_FALSE(f.OpenRead(root_ + "\\missing"));
  EXPECT_FALSE(f.OpenRead(root_));                     // a folder
  EXPECT_FALSE(f.OpenCreate(root_));                   // a folder
  EXPECT_FALSE(f.OpenCreate(root_ + "\\no\\parent"));  // no parent folder
  // Read straight after the call it belongs to, since the refusals of a folder above may have a
  // different reason.
  EXPECT_EQ(LastFileProblem(), FileProblem::NotFound);
  EXPECT_FALSE(f.IsOpen());

  // Unlike OpenCreate, which empties a file that is there, this call succeeds only while the name
  // is free, so the second one fails.
  ASSERT_TRUE(f.OpenCreateNew(root_ + "\\new"));
  f.Close();
  EXPECT_FALSE(f.OpenCreateNew(root_ + "\\new"));
}

// A folder as the user names it, the last name as the paths below it take
// it: "folder " is not "folder", though Windows trims the space of a last name.
TEST_F(FileTest, FolderStatusTakesEachNameAsThePathsBelowIt) {
  ASSERT_TRUE(CreateFolder(root_ + "\\folder"));
  File f;
  ASSERT_TRUE(f.OpenCreate(root_ + "\\file"));
  f.Close();
  // The name ending in 0x5C is still missing here and gets created after the loop. A separator at
  // the end changes nothing ("file\" is NotAFolder, like "file"), but a name below a file is
  // Missing.
  const std::pair<std::string, FolderStatus> cases[] = {
      {root_, FolderStatus::Folder},
      {root_ + "\\folder", FolderStatus::Folder},
      {root_ + "\\folder\\", FolderStatus::Folder},
      {root_ + "\\" + kSo, FolderStatus::Missing},
      {root_ + "\\folder ", FolderStatus::Missing},
      {root_ + "\\folder \\", FolderStatus::Missing},
      {root_ + "\\gone\\folder", FolderStatus::Missing},
      {root_ + "\\file\\x", FolderStatus::Missing},
      {root_ + "\\file", FolderStatus::NotAFolder},
      {root_ + "\\file\\", FolderStatus::NotAFolder},
  };
  for (const auto& [path, status] : cases) {
    EXPECT_EQ(FolderStatusOf(path), status) << path;
  }
  // If the trailing byte were cut off as a separator, the lone lead byte 0x83 would be looked up
  // and this folder not found.
  ASSERT_TRUE(CreateFolder(root_ + "\\" + kSo));
  EXPECT_EQ(FolderStatusOf(root_ + "\\" + kSo), FolderStatus::Folder);
}

// A record's file is appended to, created when missing; a folder is refused.
TEST_F(FileTest, OpenAppendCreatesAndAppendsToARegularFileOnly) {
  const std::string path = root_ + "\\log";
  // Each round opens the file anew, so "ab" shows that the second open neither emptied it nor
  // wrote from its start.
  for (const char* line : {"a", "b"}) {
    File f;
    ASSERT_TRUE(f.OpenAppend(path));
    f.Write(line, 1);
    f.Close();
  }
  EXPECT_EQ(test::ReadBytes(native_ / "log"), "ab");
  File f;
  EXPECT_FALSE(f.OpenAppend(root_));
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(FileTest, ErrorsOnAnOpenFileThrowFileError) {
  std::string path = root_ + "\\r";
  {
    // The block ends this File's life without a Close, before the same path is opened for reading.
    File f;
    ASSERT_TRUE(f.OpenCreate(path));
  }
  File f;
  ASSERT_TRUE(f.OpenRead(path));
  try {
    f.Write("x", 1);  // opened for reading only
    FAIL() << "no FileError";
  } catch (const FileError& e) {
    // The error carries the path in the form given to the open call, not the native one.
    EXPECT_EQ(e.path(), path);
    EXPECT_NE(std::string(e.what()).find("write failed"), std::string::npos);
  }
  File closed;
  EXPECT_THROW(closed.Read(nullptr, 1), FileError);
}

TEST_F(FileTest, FoldersExistenceAndRemoval) {
  std::string folder = root_ + "\\" + kSo;  // a name whose last byte is 0x5C
  EXPECT_FALSE(PathExists(folder));
  EXPECT_TRUE(CreateFolder(folder));
  // Checked past the file layer, under the UTF-8 name: a split at the 0x5C would have made a
  // folder of another name.
  EXPECT_TRUE(fs::is_directory(folder_.Native(kSoUtf8)));
  EXPECT_TRUE(PathExists(folder));
  EXPECT_FALSE(CreateFolder(folder));
  EXPECT_FALSE(CreateFolder(root_ + "\\a\\b"));  // no parents

  std::string file = folder + "\\f";
  {
    File f;
    ASSERT_TRUE(f.OpenCreate(file));
  }
  EXPECT_TRUE(fs::is_regular_file(folder_.Native(kSoUtf8 + "/f")));
  EXPECT_TRUE(RenameFile(file, folder + "\\g"));
  EXPECT_TRUE(RemoveFile(folder + "\\g"));
  EXPECT_FALSE(RemoveFile(folder + "\\g"));

  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(root_, &names));
  EXPECT_EQ(names, std::vector<std::string>{kSoUtf8});
  ItemInfo info;
  ASSERT_TRUE(GetItemInfo(folder, &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::Folder);
}

TEST_F(FileTest, ShiftJisNamesWithBackslashTrailingBytes) {
  const std::string folder = root_ + "\\" + kSo;
  EXPECT_FALSE(PathExists(folder));
  ASSERT_TRUE(CreateFolder(folder));
  EXPECT_FALSE(CreateFolder(folder));
  ItemInfo info;
  ASSERT_TRUE(GetItemInfo(folder, &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::Folder);

  // After the root the bytes are 5C 83 5C 5C 95 5C: the first and third 5C are separators, the
  // other two end characters.
  const std::string file = folder + "\\" + kHyo;
  File f;
  ASSERT_TRUE(f.OpenCreate(file));
  f.Write("abc", 3);
  f.Close();
  ASSERT_TRUE(GetItemInfo(file, &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::File);
  EXPECT_EQ(info.size, 3u);

  std::vector<std::string> names;
  // Listed in the native form, UTF-8: "ソ" and "表" hold no backslash there.
  ASSERT_TRUE(ListFolder(root_, &names));
  EXPECT_EQ(names, std::vector<std::string>{kSoUtf8});
  // The list is replaced, not added to: the name from the listing above is gone.
  ASSERT_TRUE(ListFolder(folder + "\\", &names));
  EXPECT_EQ(names, std::vector<std::string>{kHyoUtf8});
  std::string exact;
  // There and back: the path goes to its native form and must return byte for byte.
  EXPECT_TRUE(ExactProgramPath(NativePath(file), &exact));
  EXPECT_EQ(exact, file);

  EXPECT_TRUE(RenameFile(file, folder + "\\" + kSo));
  EXPECT_EQ(test::ReadBytes(folder_.Native(kSoUtf8 + "/" + kSoUtf8)), "abc");
  // Both names now lead to one file, and each must be removed before the folder counts as empty.
  EXPECT_TRUE(LinkFile(folder + "\\" + kSo, folder + "\\" + kHyo));
  EXPECT_EQ(test::ReadBytes(folder_.Native(kSoUtf8 + "/" + kHyoUtf8)), "abc");
  EXPECT_TRUE(RemoveFile(folder + "\\" + kSo));
  EXPECT_TRUE(RemoveFile(folder + "\\" + kHyo));
  EXPECT_FALSE(RemoveFile(folder + "\\" + kHyo));
  EXPECT_TRUE(RemoveEmptyFolder(folder));
  EXPECT_FALSE(PathExists(folder));
}

TEST(TempFile, IsRemovedOnEveryWayOut) {
  std::string native;
  {
    TempFile temp;
    ASSERT_FALSE(temp.path().empty());
    // The path is copied out because it is needed after the object is gone.
    native = NativePath(temp.path());
    // Without this check, the absence tested below would prove nothing.
    EXPECT_TRUE(fs::exists(test::Utf8Path(native)));
  }
  EXPECT_FALSE(fs::exists(test::Utf8Path(native)));
  try {
    TempFile temp;
    native = NativePath(temp.path());
    // Unwinding destroys temp before the handler runs, so the file must be gone by the check after
    // it.
    throw FileError(temp.path(), "write failed");
  } catch (const FileError&) {
  }
  EXPECT_FALSE(native.empty());
  EXPECT_FALSE(fs::exists(test::Utf8Path(native)));
}

}  // namespace
}  // namespace tovik::platform

#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

// "ソ" in Shift_JIS: its trailing byte is the backslash.
const std::string kSo = "\x83\x5C";
const std::string kSoUtf8 = "\xE3\x82\xBD";

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tovik-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    native_ = pattern;
    root_ = ProgramPath(native_);
  }
  void TearDown() override { fs::remove_all(native_); }

  fs::path native_;
  std::string root_;  // program form, backslashes
};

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
  in.Seek(7);
  char buffer[16] = {};
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 5u);  // short only at the end
  EXPECT_EQ(std::string(buffer, 5), "world");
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
  ASSERT_EQ(mkfifo((native_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(f.OpenRead(root_ + "\\fifo"));  // and it does not block
  EXPECT_FALSE(f.OpenCreate(root_ + "\\fifo"));
  EXPECT_FALSE(f.IsOpen());

  ASSERT_TRUE(f.OpenCreateNew(root_ + "\\new"));
  f.Close();
  EXPECT_FALSE(f.OpenCreateNew(root_ + "\\new"));
}

TEST_F(FileTest, ErrorsOnAnOpenFileThrowFileError) {
  std::string path = root_ + "\\r";
  {
    File f;
    ASSERT_TRUE(f.OpenCreate(path));
  }
  File f;
  ASSERT_TRUE(f.OpenRead(path));
  try {
    f.Write("x", 1);  // opened for reading only
    FAIL() << "no FileError";
  } catch (const FileError& e) {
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
  EXPECT_TRUE(fs::is_directory(native_ / kSoUtf8));
  EXPECT_TRUE(PathExists(folder));
  EXPECT_FALSE(CreateFolder(folder));
  EXPECT_FALSE(CreateFolder(root_ + "\\a\\b"));  // no parents

  std::string file = folder + "\\f";
  {
    File f;
    ASSERT_TRUE(f.OpenCreate(file));
  }
  EXPECT_TRUE(fs::is_regular_file(native_ / kSoUtf8 / "f"));
  EXPECT_TRUE(RenameFile(file, folder + "\\g"));
  EXPECT_TRUE(RemoveFile(folder + "\\g"));
  EXPECT_FALSE(RemoveFile(folder + "\\g"));

  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(root_, &names));
  EXPECT_EQ(names, std::vector<std::string>{kSoUtf8});
  ItemInfo info;
  ASSERT_TRUE(GetItemInfo(folder, &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::Folder);
  fs::create_symlink("nowhere", native_ / "link");
  ASSERT_TRUE(GetItemInfo(root_ + "\\link", &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::Link);
  EXPECT_TRUE(PathExists(root_ + "\\link"));  // even a dangling link is something
}

TEST(PathMapping, ConvertsBeforeMappingSeparators) {
  // Table: program path (Shift_JIS, backslashes) and its Linux form.
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b", "a/b"},
      {"\\", "/"},
      {kSo, kSoUtf8},  // 0x5C as a trailing byte
      {"x\\" + kSo + "\\y", "x/" + kSoUtf8 + "/y"},
      {"\x95\x5C\x94\x5C", "\xE8\xA1\xA8\xE8\x83\xBD"},  // 表能
      {"\xB1", "\xEF\xBD\xB1"},                          // half-width katakana
  };
  for (const auto& [program, native] : cases) {
    EXPECT_EQ(NativePath(program), native) << program;
    EXPECT_EQ(ProgramPath(native), program) << native;
  }
  std::string exact;
  EXPECT_TRUE(ExactProgramPath("d/" + kSoUtf8, &exact));
  EXPECT_EQ(exact, "d\\" + kSo);
  EXPECT_FALSE(ExactProgramPath("\xF0\x9F\x98\x80", &exact));  // an emoji
  EXPECT_FALSE(ExactProgramPath("\xC3\xA9", &exact));          // é is not in 932
}

TEST(TempFile, IsNewEmptyAndBeginsWithTilde) {
  std::string path = MakeTempFileName();
  ASSERT_FALSE(path.empty());
  std::string native = NativePath(path);
  EXPECT_EQ(fs::path(native).filename().string().front(), '~');
  EXPECT_EQ(fs::file_size(native), 0u);
  TempFile other;
  EXPECT_NE(other.path(), path);
  EXPECT_TRUE(RemoveFile(path));

  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent-tovik-folder", 1);
  EXPECT_EQ(MakeTempFileName(), "");
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(TempFile, IsRemovedOnEveryWayOut) {
  std::string native;
  {
    TempFile temp;
    ASSERT_FALSE(temp.path().empty());
    native = NativePath(temp.path());
    EXPECT_TRUE(fs::exists(native));
  }
  EXPECT_FALSE(fs::exists(native));
  try {
    TempFile temp;
    native = NativePath(temp.path());
    throw FileError(temp.path(), "write failed");
  } catch (const FileError&) {
  }
  EXPECT_FALSE(native.empty());
  EXPECT_FALSE(fs::exists(native));
}

}  // namespace
}  // namespace tovik::platform

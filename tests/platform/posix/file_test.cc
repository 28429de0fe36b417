#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/platform/file_fixture.h"

namespace tovik::platform {
namespace {

namespace fs = std::filesystem;

// "ソ" in Shift_JIS: its trailing byte is the backslash.
const std::string kSo = "\x83\x5C";
const std::string kSoUtf8 = "\xE3\x82\xBD";

// What Linux alone has: named pipes and symbolic links (the portable cases are
// in tests/platform/file_test.cc).
using FilePosixTest = test::FileTest;

TEST_F(FilePosixTest, OpeningRefusesAFifoWithoutBlocking) {
  File f;
  ASSERT_EQ(mkfifo((native_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(f.OpenRead(root_ + "\\fifo"));  // and it does not block
  EXPECT_FALSE(f.OpenCreate(root_ + "\\fifo"));
  EXPECT_FALSE(f.IsOpen());
}

TEST_F(FilePosixTest, ADanglingLinkIsALinkAndExists) {
  ItemInfo info;
  fs::create_symlink("nowhere", native_ / "link");
  ASSERT_TRUE(GetItemInfo(root_ + "\\link", &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::Link);
  EXPECT_TRUE(PathExists(root_ + "\\link"));  // even a dangling link is something
}

// OpenAppend wrote through a link, and through a dangling one created the
// file that it names.
TEST_F(FilePosixTest, OpenAppendFollowedLinks) {
  fs::create_symlink(native_ / "target", native_ / "link");
  fs::create_symlink(native_ / "made", native_ / "dangling");
  { std::ofstream(native_ / "target") << "mine"; }
  File f;
  for (const char* name : {"\\link", "\\dangling"}) {
    EXPECT_FALSE(f.OpenAppend(root_ + name)) << name;
    EXPECT_EQ(LastFileProblem(), FileProblem::LinkInTheWay) << name;
  }
  EXPECT_FALSE(f.OpenAppend(root_ + "\\no\\parent"));
  EXPECT_EQ(LastFileProblem(), FileProblem::NotFound);
  EXPECT_FALSE(f.OpenAppend("/dev/null"));
  ASSERT_EQ(mkfifo((native_ / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(f.OpenAppend(root_ + "\\fifo"));  // and it does not block
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(fs::file_size(native_ / "target"), 4u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(native_ / "made")));
}

// The user's links lead to a folder; a dangling one names none.
TEST_F(FilePosixTest, FolderStatusFollowsLinks) {
  fs::create_directory(native_ / "folder");
  fs::create_directory_symlink(native_ / "folder", native_ / "to-folder");
  fs::create_symlink(native_ / "gone", native_ / "dangling");
  { std::ofstream(native_ / "file") << "x"; }
  fs::create_symlink(native_ / "file", native_ / "to-file");
  EXPECT_EQ(FolderStatusOf(root_ + "\\to-folder"), FolderStatus::Folder);
  EXPECT_EQ(FolderStatusOf(root_ + "\\dangling"), FolderStatus::Missing);
  EXPECT_EQ(FolderStatusOf(root_ + "\\to-file"), FolderStatus::NotAFolder);
  EXPECT_EQ(FolderStatusOf("/"), FolderStatus::Folder);
}

// A backslash in a Linux name became a separator of the program's path: "a\b"
// named the file b in the folder a.
TEST(PathMapping, BackslashInALinuxNameBecameASeparator) {
  const std::pair<std::string, bool> cases[] = {
      {"a\\b", false},
      {"/x/a\\b.jsonl", false},
      {"\\", false},
      {"/x/" + kSoUtf8 + "/y", true},  // its Shift_JIS form ends in 0x5C: no backslash
      {"/x/a b/", true},
      {"\xC3\xA9", true},  // é: an escape, which leads back to it
      {"", true},
  };
  for (const auto& [native, faithful] : cases) {
    std::string path = "untouched";
    EXPECT_EQ(FaithfulProgramPath(native, &path), faithful) << native;
    if (faithful) {
      EXPECT_EQ(NativePath(path), native);
    } else {
      EXPECT_EQ(path, "untouched");
    }
  }
  std::string exact;
  EXPECT_FALSE(ExactProgramPath("a\\b", &exact));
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

}  // namespace
}  // namespace tovik::platform

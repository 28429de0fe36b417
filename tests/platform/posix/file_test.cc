#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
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

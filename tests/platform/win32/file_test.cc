#include "platform/file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/platform/file_fixture.h"
#include "tests/platform/win32/win32_test_util.h"
#include "tests/support/file_bytes.h"
#include "tests/support/utf8_path.h"

namespace tovik::platform {
namespace {

using test::Exists;
using test::WriteBytes;

// "ソ" in Shift_JIS: its trailing byte is the backslash.
const std::string kSo = "\x83\x5C";

using FileWin32Test = test::FileTest;

// Devices are no regular files, even where a folder would hold them (the
// portable cases are in tests/platform/file_test.cc).
TEST_F(FileWin32Test, OpeningRefusesDevices) {
  File f;
  EXPECT_FALSE(f.OpenRead("NUL"));  // a device
  EXPECT_FALSE(f.OpenCreate(root_ + "\\CON"));
  EXPECT_FALSE(f.IsOpen());
}

// The reason FolderStatusOf looks at a folder with a separator after it: the
// system trims a trailing space from the last name of a path, so "folder "
// exists as "folder", but keeps it in a name that the path goes on below.
TEST_F(FileWin32Test, TrailingSpaceIsTrimmedFromTheLastNameOnly) {
  ASSERT_TRUE(CreateFolder(root_ + "\\folder"));
  File f;
  ASSERT_TRUE(f.OpenCreate(root_ + "\\folder\\x"));
  f.Close();
  EXPECT_TRUE(PathExists(root_ + "\\folder "));
  EXPECT_FALSE(PathExists(root_ + "\\folder \\x"));
  EXPECT_EQ(FolderStatusOf(root_ + "\\folder "), FolderStatus::Missing);
  EXPECT_EQ(FolderStatusOf(root_ + "\\folder"), FolderStatus::Folder);
}

// A record's file is never written through a reparse point at its place.
TEST_F(FileWin32Test, OpenAppendRefusesALink) {
  ASSERT_TRUE(WriteBytes(test::NativeOf(root_ + "\\target"), "mine"));
  const std::string link = root_ + "\\link";
  if (!CreateSymbolicLinkA(link.c_str(), (root_ + "\\target").c_str(), 0x2 /* unprivileged */)) {
    GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
  }
  // Wine 8 makes the link but does not show it as a reparse point.
  DWORD attributes = GetFileAttributesA(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "the system does not show its links as reparse points";
  }
  File f;
  EXPECT_FALSE(f.OpenAppend(link));
  EXPECT_EQ(LastFileProblem(), FileProblem::LinkInTheWay);
  EXPECT_EQ(test::ReadBytes(test::NativeOf(root_ + "\\target")), "mine");
}

// A name with characters that the code page lacks is listed exactly, in
// UTF-8, never with "?" or a look-alike: "¥" would have become a backslash, a
// separator. Its program form carries the escape, which leads back to it.
TEST_F(FileWin32Test, ListedNameWithAYenSignIsExactAndNeverHoldsABackslash) {
  std::wstring wide(root_.begin(), root_.end());  // the folder is ASCII
  wide += L"\\a\u00A5b\u00E9";
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(root_, &names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0],
            "a\xC2\xA5"
            "b\xC3\xA9");
  std::string exact;
  EXPECT_FALSE(ExactProgramPath(root_ + "\\" + names[0], &exact));
  const std::string program = root_ + "\\" + ProgramPath(names[0]);
  EXPECT_EQ(program.find('\\', root_.size() + 1), std::string::npos) << program;
  EXPECT_TRUE(PathExists(program));
  EXPECT_TRUE(RemoveFile(program));
}

TEST_F(FileWin32Test, TempFilesAreTheSystemsWithTheTildePrefix) {
  char folder[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
  std::string path = MakeTempFileName();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
  std::string name = path.substr(std::string(folder).size());
  EXPECT_EQ(name.front(), '~') << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
  EXPECT_EQ(std::filesystem::file_size(test::NativeOf(path)), 0u);
  std::string otherPath;
  {
    TempFile other;
    otherPath = other.path();
    EXPECT_NE(otherPath, path);
    EXPECT_TRUE(Exists(otherPath));
  }
  EXPECT_FALSE(Exists(otherPath));
  EXPECT_TRUE(RemoveFile(path));

  // No temporary folder, no name.
  auto old = GetEnvironmentValue("TMP");
  auto oldTemp = GetEnvironmentValue("TEMP");
  SetEnvironmentValue("TMP", "C:\\no-such-tovik-folder");
  SetEnvironmentValue("TEMP", "C:\\no-such-tovik-folder");
  EXPECT_EQ(MakeTempFileName(), "");
  SetEnvironmentValue("TMP", old);
  SetEnvironmentValue("TEMP", oldTemp);
}

// Only an installer's copy of its archive that nobody holds open is stale.
TEST_F(FileWin32Test, StaleTempFilesAreOnlyUnheldCopiesOfAnArchive) {
  auto old = GetEnvironmentValue("TMP");
  SetEnvironmentValue("TMP", root_);
  const std::string archive("AP\0\0\x14\0\0\0\x01\0\0\0rest", 16);
  const std::string stale = root_ + "\\~1A2.tmp";
  const std::string held = root_ + "\\~1A3.tmp";
  const std::string other = root_ + "\\~1A4.tmp";
  const std::string otherName = root_ + "\\~note.tmp";
  ASSERT_TRUE(WriteBytes(test::NativeOf(stale), archive));
  ASSERT_TRUE(WriteBytes(test::NativeOf(held), archive));
  ASSERT_TRUE(WriteBytes(test::NativeOf(other), "someone else's"));
  ASSERT_TRUE(WriteBytes(test::NativeOf(otherName), archive));
  HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  RemoveStaleTempFiles();
  CloseHandle(holder);
  SetEnvironmentValue("TMP", old);
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(Exists(held));
  EXPECT_TRUE(Exists(other));
  EXPECT_TRUE(Exists(otherName));
}

TEST_F(FileWin32Test, AbsolutePathsAndProblems) {
  const std::pair<std::string, bool> cases[] = {
      {"C:\\x", true},          {"c:/x", true}, {"\\\\server\\share", true},
      {"//server/share", true}, {"C:x", false}, {"\\x", false},
      {"x\\y", false},          {"", false},    {kSo + "\\", false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(IsAbsolutePath(path), absolute) << path;

  // Wine lets root open a read-only file for writing, so the mapping is
  // checked on the codes themselves.
  const std::pair<DWORD, FileProblem> problems[] = {
      {ERROR_DISK_FULL, FileProblem::DiskFull},
      {ERROR_HANDLE_DISK_FULL, FileProblem::DiskFull},
      {ERROR_ACCESS_DENIED, FileProblem::AccessDenied},
      {ERROR_WRITE_PROTECT, FileProblem::ReadOnly},
      {ERROR_PATH_NOT_FOUND, FileProblem::NotFound},
      {ERROR_FILE_NOT_FOUND, FileProblem::NotFound},
      {ERROR_CRC, FileProblem::IoError},
      {ERROR_FILE_TOO_LARGE, FileProblem::TooLarge},
      {ERROR_INVALID_NAME, FileProblem::Other},
  };
  for (const auto& [code, problem] : problems) {
    SetLastError(code);
    EXPECT_EQ(LastFileProblem(), problem) << code;
  }
}
}  // namespace
}  // namespace tovik::platform

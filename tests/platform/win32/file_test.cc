#include "platform/file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "tests/platform/win32/win32_test_util.h"

namespace tovik::platform {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::WinTempFolder;
using testing::WriteBytes;

// "ソ" and "表" in Shift_JIS: their trailing byte is the backslash.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";

TEST(FileWin32Test, WritesReadsSeeksAndRefusesWhatIsNoFile) {
  WinTempFolder temp;
  const std::string path = temp.path() + "\\data.bin";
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
  EXPECT_EQ(in.Read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_THROW(in.Write("x", 1), FileError);  // opened for reading only
  in.Close();
  ASSERT_TRUE(out.OpenCreate(path));  // truncates
  out.Close();
  EXPECT_EQ(ReadBytes(path), "");

  File f;
  EXPECT_FALSE(f.OpenRead(temp.path()));    // a folder
  EXPECT_FALSE(f.OpenCreate(temp.path()));  // a folder
  EXPECT_FALSE(f.OpenRead("NUL"));          // a device
  EXPECT_FALSE(f.OpenCreate(temp.path() + "\\CON"));
  EXPECT_FALSE(f.OpenRead(temp.path() + "\\missing"));
  EXPECT_FALSE(f.OpenCreate(temp.path() + "\\no\\parent"));
  EXPECT_EQ(LastFileProblem(), FileProblem::NotFound);
  ASSERT_TRUE(f.OpenCreateNew(temp.path() + "\\new"));
  f.Close();
  EXPECT_FALSE(f.OpenCreateNew(temp.path() + "\\new"));
}

TEST(FileWin32Test, ShiftJisNamesWithBackslashTrailingBytes) {
  WinTempFolder temp;
  const std::string folder = temp.path() + "\\" + kSo;
  EXPECT_FALSE(PathExists(folder));
  ASSERT_TRUE(CreateFolder(folder));
  EXPECT_FALSE(CreateFolder(folder));
  ItemInfo info;
  ASSERT_TRUE(GetItemInfo(folder, &info));
  EXPECT_EQ(info.kind, ItemInfo::Kind::Folder);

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
  ASSERT_TRUE(ListFolder(temp.path(), &names));
  EXPECT_EQ(names, std::vector<std::string>{"\xE3\x82\xBD"});
  ASSERT_TRUE(ListFolder(folder + "\\", &names));
  EXPECT_EQ(names, std::vector<std::string>{"\xE8\xA1\xA8"});
  std::string exact;
  EXPECT_TRUE(ExactProgramPath(NativePath(file), &exact));
  EXPECT_EQ(exact, file);

  EXPECT_TRUE(RenameFile(file, folder + "\\" + kSo));
  EXPECT_EQ(ReadBytes(folder + "\\" + kSo), "abc");
  EXPECT_TRUE(LinkFile(folder + "\\" + kSo, folder + "\\" + kHyo));
  EXPECT_EQ(ReadBytes(folder + "\\" + kHyo), "abc");
  EXPECT_TRUE(RemoveFile(folder + "\\" + kSo));
  EXPECT_TRUE(RemoveFile(folder + "\\" + kHyo));
  EXPECT_FALSE(RemoveFile(folder + "\\" + kHyo));
  EXPECT_TRUE(RemoveEmptyFolder(folder));
  EXPECT_FALSE(PathExists(folder));
}

// A name with characters that the code page lacks is listed exactly, in
// UTF-8, never with "?" or a look-alike: "¥" would have become a backslash, a
// separator. Its program form carries the escape, which leads back to it.
TEST(FileWin32Test, ListedNameWithAYenSignIsExactAndNeverHoldsABackslash) {
  WinTempFolder temp;
  std::wstring wide(temp.path().begin(), temp.path().end());  // the folder is ASCII
  wide += L"\\a\u00A5b\u00E9";
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(temp.path(), &names));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0],
            "a\xC2\xA5"
            "b\xC3\xA9");
  std::string exact;
  EXPECT_FALSE(ExactProgramPath(temp.path() + "\\" + names[0], &exact));
  const std::string program = temp.path() + "\\" + ProgramPath(names[0]);
  EXPECT_EQ(program.find('\\', temp.path().size() + 1), std::string::npos) << program;
  EXPECT_TRUE(PathExists(program));
  EXPECT_TRUE(RemoveFile(program));
}

TEST(FileWin32Test, TempFilesAreTheSystemsWithTheTildePrefix) {
  char folder[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
  std::string path = MakeTempFileName();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
  std::string name = path.substr(std::string(folder).size());
  EXPECT_EQ(name.front(), '~') << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
  EXPECT_EQ(ReadBytes(path), "");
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
TEST(FileWin32Test, StaleTempFilesAreOnlyUnheldCopiesOfAnArchive) {
  WinTempFolder temp;
  auto old = GetEnvironmentValue("TMP");
  SetEnvironmentValue("TMP", temp.path());
  const std::string archive("AP\0\0\x14\0\0\0\x01\0\0\0rest", 16);
  const std::string stale = temp.path() + "\\~1A2.tmp";
  const std::string held = temp.path() + "\\~1A3.tmp";
  const std::string other = temp.path() + "\\~1A4.tmp";
  const std::string otherName = temp.path() + "\\~note.tmp";
  ASSERT_TRUE(WriteBytes(stale, archive));
  ASSERT_TRUE(WriteBytes(held, archive));
  ASSERT_TRUE(WriteBytes(other, "someone else's"));
  ASSERT_TRUE(WriteBytes(otherName, archive));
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

TEST(FileWin32Test, AbsolutePathsAndProblems) {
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

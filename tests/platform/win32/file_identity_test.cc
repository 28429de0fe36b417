// What Windows alone has for the same-file question: names that differ in
// letter case only, short names, and a file held open without sharing (the
// portable cases are in tests/platform/file_identity_test.cc).
#include "platform/file_identity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tests/platform/file_fixture.h"
#include "tests/support/file_bytes.h"

namespace tovik::platform {
namespace {

using FileIdentityWin32Test = test::FileTest;

TEST_F(FileIdentityWin32Test, EverySpellingOfOneFileIsTheSameFile) {
  test::WriteBytes(native_ / "A long file name.txt", "x");
  test::WriteBytes(native_ / "other.txt", "x");
  const std::string file = root_ + "\\A long file name.txt";
  EXPECT_TRUE(IsSameFile(file, root_ + "\\a LONG file NAME.TXT"));
  EXPECT_TRUE(IsSameFile(file, root_ + "/A long file name.txt"));
  // The short name, where the volume makes one.
  wchar_t shortName[MAX_PATH];
  const std::wstring wide = (native_ / "A long file name.txt").wstring();
  const DWORD length = GetShortPathNameW(wide.c_str(), shortName, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    EXPECT_TRUE(IsSameFile(file, ProgramPath(std::filesystem::path(shortName).string())));
  }
  // A file that another program holds open without sharing is still told apart.
  HANDLE held = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsSameFile(file, root_ + "\\A LONG FILE NAME.TXT"));
  EXPECT_FALSE(IsSameFile(file, root_ + "\\other.txt"));
  CloseHandle(held);
}

}  // namespace
}  // namespace tovik::platform

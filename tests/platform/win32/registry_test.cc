#include "platform/registry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file.h"

namespace tovik::platform {
namespace {

// A key of its own below HKCU\Software, removed afterwards; values are set
// with RegSetValueExA as any program (or "reg add") would set them.
class RegistryWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    key_ = "Software\\TovikTest-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &handle_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(handle_);
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
  }
  void Set(const char* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExA(handle_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  std::string key_;
  HKEY handle_ = nullptr;
};

TEST_F(RegistryWin32Test, ReadsTheValueUpTo260BytesWithItsZero) {
  const std::string fits(259, 'x');
  Set("path", REG_SZ, fits + '\0');
  std::string value;
  ASSERT_TRUE(ReadUserRegistryValue(key_, "path", 260, &value));
  EXPECT_EQ(value, fits);

  Set("path", REG_SZ, fits + "y" + '\0');  // 261 bytes with the zero
  EXPECT_FALSE(ReadUserRegistryValue(key_, "path", 260, &value));

  // A host folder in Shift_JIS with 0x5C trailing bytes ("ソ", "表").
  const std::string folder = "C:\\\x83\x5C\\\x95\x5C\\";
  Set("path", REG_SZ, folder + '\0');
  ASSERT_TRUE(ReadUserRegistryValue(key_, "path", 260, &value));
  EXPECT_EQ(value, folder);
}

// The value is read in UTF-16, as the system keeps a text; binary bytes are
// taken as UTF-16 too.
TEST_F(RegistryWin32Test, TypeIsNotExaminedAndTextEndsAtItsFirstZero) {
  std::string value;
  const std::wstring binary(L"C:\\host\0rest", 12);
  Set("path", REG_BINARY,
      std::string(reinterpret_cast<const char*>(binary.data()), binary.size() * sizeof(wchar_t)));
  ASSERT_TRUE(ReadUserRegistryValue(key_, "path", 260, &value));
  EXPECT_EQ(value, "C:\\host");
  Set("path", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9));
  ASSERT_TRUE(ReadUserRegistryValue(key_, "path", 260, &value));
  EXPECT_EQ(value, "%TEMP%\\x");  // not expanded
}

// A host folder named with characters that the code page lacks ("José", an
// emoji) comes in the escape that the file layer turns back into them.
TEST_F(RegistryWin32Test, FolderOutsideTheCodePageLeadsBackToItself) {
  const std::wstring folder = L"C:\\Users\\Jos\u00E9\\clock\U0001F552";
  ASSERT_EQ(
      RegSetValueExW(handle_, L"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                     static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  std::string value;
  ASSERT_TRUE(ReadUserRegistryValue(key_, "path", 260, &value));
  EXPECT_EQ(NativePath(value), "C:\\Users\\Jos\xC3\xA9\\clock\xF0\x9F\x95\x92");
  EXPECT_EQ(value.find('?'), std::string::npos);
}

// A host folder as long as the system's paths allow is read whole when the
// limit allows it.
TEST_F(RegistryWin32Test, LongFolderWithinTheLimit) {
  const std::string folder = "C:\\" + std::string(400, 'x');
  Set("path", REG_SZ, folder + '\0');
  std::string value;
  EXPECT_FALSE(ReadUserRegistryValue(key_, "path", 260, &value));
  ASSERT_TRUE(ReadUserRegistryValue(key_, "path", LongestPath(), &value));
  EXPECT_EQ(value, folder);
}

TEST_F(RegistryWin32Test, MissingKeyOrValueIsNotFound) {
  std::string value = "kept";
  EXPECT_FALSE(ReadUserRegistryValue(key_, "path", 260, &value));
  EXPECT_FALSE(ReadUserRegistryValue(key_ + "\\missing", "path", 260, &value));
  EXPECT_EQ(value, "kept");
}

}  // namespace
}  // namespace tovik::platform

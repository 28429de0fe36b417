/*
 * Checks ReadUserRegistryValue, which finds a value in a file: the value path of the key
 * Software\TOVIK is read from TOVIK/path below the folder that XDG_CONFIG_HOME names, or else
 * below .config in HOME. The fixture points the variable at a temporary folder, and SetValue
 * writes the file there.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "tests/platform/platform_test_util.h"

namespace tovik::platform {
namespace {

using test::ScopedEnv;
using test::TestFolder;
using test::WriteBytes;

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() : config_("XDG_CONFIG_HOME", (folder_.path() / "config").string()) {
    // Makes the key's folder but no value, so a test that has not called SetValue sees the value
    // missing.
    std::filesystem::create_directories(folder_.path() / "config" / "TOVIK");
  }

  void SetValue(const std::string& bytes) {
    WriteBytes(folder_.path() / "config" / "TOVIK" / "path", bytes);
  }

  // Must stay before config_, whose initialiser uses its path.
  TestFolder folder_{"platform"};
  ScopedEnv config_;
};

struct ValueCase {
  const char* label;
  std::string stored;  // the file's bytes, UTF-8
  bool found;
  std::string value;  // local code page
};

TEST_F(RegistryTest, ReadsTheValueFileUnderTheLimit) {
  const std::string a259(259, 'a');
  // "ア" is three bytes in UTF-8 and two in Shift_JIS: the limit counts the latter.
  std::string katakana129, katakana130;
  // 129 times make 387 bytes in UTF-8 but 258 in Shift_JIS, within the 259 that a size of 260
  // admits; once more makes 260, one too many.
  for (int i = 0; i < 129; ++i) katakana129 += "\xE3\x82\xA2";
  katakana130 = katakana129 + "\xE3\x82\xA2";
  // Kept out of the literals below because a \x escape takes in every hexadecimal digit that
  // follows it.
  const std::string e9 = "0000E9", ff = "FF";  // escape digits
  std::string sjis129;
  for (int i = 0; i < 129; ++i) sjis129 += "\x83\x41";

  // The case of a zero that does not shorten stores 200 + 1 + 80 = 281 bytes; cut first, it would
  // fit, so the limit is applied before the cut.
  const ValueCase cases[] = {
      {"plain", "/opt/tovik", true, "/opt/tovik"},
      {"one line break dropped", "/opt/tovik\n", true, "/opt/tovik"},
      {"CR LF dropped", "/opt/tovik\r\n", true, "/opt/tovik"},
      {"only the last line break", "/opt/tovik\n\n", true, "/opt/tovik\n"},
      {"lone CR kept", "/opt/tovik\r", true, "/opt/tovik\r"},
      {"empty", "", true, ""},
      {"up to the first zero", std::string("/a\0junk", 7), true, "/a"},
      {"converted to Shift_JIS", "/\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88", true,
       "/\x83\x7A\x83\x58\x83\x67"},
      {"259 bytes fit", a259, true, a259},
      {"259 bytes and a line break fit", a259 + "\n", true, a259},
      {"260 bytes do not", a259 + "a", false, ""},
      {"a zero does not shorten what must fit", std::string(200, 'a') + '\0' + std::string(80, 'b'),
       false, ""},
      // A folder that the code page cannot name is kept in the file layer's
      // escape, never turned into "?".
      {"a character the code page lacks", "/home/jos\xC3\xA9", true, "/home/jos\xFF" + e9},
      {"a byte of no character", "/home/\xFF", true, "/home/\xFE" + ff},
      {"258 Shift_JIS bytes fit", katakana129, true, sjis129},
      {"260 Shift_JIS bytes do not", katakana130, false, ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    SetValue(c.stored);
    std::string value = "unchanged";
    EXPECT_EQ(ReadUserRegistryValue("Software\\TOVIK", "path", 260, &value), c.found);
    // A failed read must leave the output as it was.
    EXPECT_EQ(value, c.found ? c.value : "unchanged");
  }
}

TEST_F(RegistryTest, MissingKeyValueOrNonFileIsNotFound) {
  std::string value;
  EXPECT_FALSE(ReadUserRegistryValue("Software\\TOVIK", "path", 260, &value));
  EXPECT_FALSE(ReadUserRegistryValue("Software\\Other", "path", 260, &value));
  std::filesystem::create_directories(folder_.path() / "config" / "TOVIK" / "path");
  EXPECT_FALSE(ReadUserRegistryValue("Software\\TOVIK", "path", 260, &value));
}

TEST_F(RegistryTest, NamesThatLeaveTheConfigFolderAreRefused) {
  WriteBytes(folder_.path() / "secret", "x");
  std::string value;
  // Both names lead from the config folder to the file just written, so a refusal cannot be put
  // down to a missing file.
  EXPECT_FALSE(ReadUserRegistryValue("Software\\TOVIK", "..\\..\\secret", 260, &value));
  EXPECT_FALSE(ReadUserRegistryValue("Software\\..", "secret", 260, &value));
}

TEST_F(RegistryTest, FallsBackToHomeConfigWhenTheVariableIsUnsetOrRelative) {
  std::filesystem::create_directories(folder_.path() / "home" / ".config" / "TOVIK");
  WriteBytes(folder_.path() / "home" / ".config" / "TOVIK" / "path", "/from/home");
  // Both places now hold a value, so the text read tells which one was used.
  SetValue("/from/xdg");
  ScopedEnv home("HOME", (folder_.path() / "home").string());
  std::string value;
  {
    ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    ASSERT_TRUE(ReadUserRegistryValue("Software\\TOVIK", "path", 260, &value));
    EXPECT_EQ(value, "/from/home");
  }
  {
    // A relative path is treated as if the variable were unset.
    ScopedEnv relative("XDG_CONFIG_HOME", "config");
    ASSERT_TRUE(ReadUserRegistryValue("Software\\TOVIK", "path", 260, &value));
    EXPECT_EQ(value, "/from/home");
  }
  // The scopes above have ended and put the fixture's folder back, which comes before HOME.
  ASSERT_TRUE(ReadUserRegistryValue("Software\\TOVIK", "path", 260, &value));
  EXPECT_EQ(value, "/from/xdg");
}

}  // namespace
}  // namespace tovik::platform

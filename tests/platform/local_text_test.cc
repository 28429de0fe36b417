#include "platform/local_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::platform {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::TempFolder;
namespace fs = std::filesystem;

const std::string kJose = "jos\xC3\xA9";                           // é is not in 932
const std::string kHost = "\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88";  // ホスト
const std::string kHostSjis = "\x83\x7A\x83\x58\x83\x67";

// The escapes of the program form: a character's code point, a stray byte.
std::string Ch(const std::string& digits) { return "\xFF" + digits; }
std::string By(const std::string& digits) { return "\xFE" + digits; }

std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    s = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
         static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    s = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
         static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  }
  return s;
}

TEST(LocalText, CodePageHoldsNoTextThatComesBackChanged) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII \\ ~", true},
      {kHost, true},
      {"\xEF\xBD\x9E", true},   // ～ (U+FF5E), the row 0x8160 itself
      {"\xC2\xA5", false},      // ¥ would come back as a backslash
      {"\xE3\x80\x9C", false},  // 〜 (U+301C) would come back as ～
      {"\xE2\x80\xBE", false},  // ‾ would come back as a tilde
      {kJose, false},           // é becomes "?"
      {"a?b", true},            // its own question marks are no loss
      {"\xC3", false},          // not UTF-8
      {std::string("a\0b", 3), false},
  };
  for (const auto& [utf8, holds] : cases) {
    EXPECT_EQ(LocalCodePageHolds(utf8), holds) << utf8;
  }
}

TEST(LocalText, HostFolderWithCharactersTheCodePageLacksRoundTrips) {
  TempFolder temp;
  const std::string native = temp.path().string() + "/" + kJose + "/" + kHost;
  const std::string program = ProgramPath(native);
  EXPECT_EQ(program, ProgramPath(temp.path().string()) + "\\jos" + Ch("0000E9") + "\\" + kHostSjis);
  EXPECT_EQ(NativePath(program), native);
  // The user is shown the characters themselves, not the escape.
  EXPECT_EQ(LocalToDisplayText("\\jos" + Ch("0000E9") + "\\" + kHostSjis),
            "\\" + kJose + "\\" + kHost);

  // The file layer reaches the folder through the program form.
  fs::create_directories(native);
  File file;
  ASSERT_TRUE(file.OpenCreate(program + "\\engadget.xml"));
  file.Write("x", 1);
  file.Close();
  EXPECT_EQ(ReadFile(fs::path(native) / "engadget.xml"), "x");

  // So does the temporary folder.
  ScopedEnv tmpdir("TMPDIR", native);
  std::string tempFile = MakeTempFileName();
  ASSERT_FALSE(tempFile.empty());
  EXPECT_EQ(fs::path(NativePath(tempFile)).parent_path(), fs::path(native));
  EXPECT_TRUE(fs::exists(NativePath(tempFile)));
}

TEST(LocalText, NameWithBytesThatAreNotUtf8RoundTrips) {
  // A stray byte, a character cut short twice, a surrogate, an overlong slash.
  const std::string native = std::string("a\xFF") + "b\xC3z\xE3\x83/\xED\xA0\x80" + "c\xC0\xAF";
  const std::string program = ProgramPath(native);
  EXPECT_EQ(program, "a" + By("FF") + "b" + By("C3") + "z" + By("E3") + By("83") + "\\" + By("ED") +
                         By("A0") + By("80") + "c" + By("C0") + By("AF"));
  EXPECT_EQ(NativePath(program), native);
  // Such a byte is shown as U+FFFD.
  EXPECT_EQ(LocalToDisplayText("a" + By("FF") + "b"), "a\xEF\xBF\xBD" + std::string("b"));
  std::string exact;
  EXPECT_FALSE(ExactProgramPath(native, &exact));
}

TEST(LocalText, EveryCharacterRoundTripsAndNoneBecomesASeparator) {
  for (char32_t cp = 1; cp <= 0x10FFFF; cp += cp < 0x10000 ? 1 : 0x3FF) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string utf8 = Utf8Of(cp);
    std::string local = Utf8ToLocalEscaped(utf8);
    ASSERT_EQ(LocalEscapedToUtf8(local), utf8) << std::hex << static_cast<uint32_t>(cp);
    // Only ASCII stays ASCII: "¥" and "‾" are escaped rather than becoming
    // a backslash and a tilde.
    if (cp >= 0x80) {
      ASSERT_GE(static_cast<unsigned char>(local[0]), 0x80u)
          << std::hex << static_cast<uint32_t>(cp);
    }
  }
  EXPECT_EQ(ProgramPath("a\xC2\xA5"), "a" + Ch("0000A5"));
  EXPECT_EQ(NativePath("a" + Ch("0000A5")), "a\xC2\xA5");
}

TEST(LocalText, EscapesThatAreNotCanonicalStayLiteral) {
  const std::string cases[] = {
      Ch("00002F"),                    // '/'
      Ch("00005C"),                    // a backslash
      Ch("000041"),                    // ASCII
      Ch("000000"),                    // zero
      Ch("0000e9"),                    // lower-case digits
      Ch("003042"),                    // あ, which the code page holds
      Ch("00D800"),                    // a surrogate
      Ch("110000"),                    // beyond Unicode
      Ch("00E9"),                      // too short
      By("2F"),                        // the byte '/'
      By("5C"),                        // the byte '\'
      By("00"),                        // the byte zero
      By("C3") + By("A9"),             // bytes that form é
      By("E3") + By("81") + By("82"),  // bytes that form あ
  };
  for (const std::string& program : cases) {
    SCOPED_TRACE(program);
    std::string native = NativePath(program);
    EXPECT_EQ(native, LocalToUtf8Text(program));
    EXPECT_EQ(native.find_first_of(std::string("/\\\0", 3)), std::string::npos);
    EXPECT_NE(ProgramPath(native), program);
  }
}

}  // namespace
}  // namespace tovik::platform

// How the Linux file layer maps program paths to native ones through the
// escapes of local_text.h.
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/local_text.h"
#include "tests/platform/platform_test_util.h"

namespace tovik::platform {
namespace {

using test::ReadBytes;
using test::ScopedEnv;
using test::TestFolder;
namespace fs = std::filesystem;

const std::string kJose = "jos\xC3\xA9";                           // é is not in 932
const std::string kHost = "\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88";  // ホスト
const std::string kHostSjis = "\x83\x7A\x83\x58\x83\x67";

// The escapes of the program form: a character's code point, a stray byte.
// Built by appending: GCC 12 warns falsely (-Wrestrict) of "literal" + string at -O3.
std::string Ch(const std::string& digits) { return std::string("\xFF").append(digits); }
std::string By(const std::string& digits) { return std::string("\xFE").append(digits); }

TEST(LocalText, HostFolderWithCharactersTheCodePageLacksRoundTrips) {
  TestFolder temp{"platform"};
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
  EXPECT_EQ(ReadBytes(fs::path(native) / "engadget.xml"), "x");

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
  EXPECT_EQ(program, std::string("a") + By("FF") + "b" + By("C3") + "z" + By("E3") + By("83") +
                         "\\" + By("ED") + By("A0") + By("80") + "c" + By("C0") + By("AF"));
  EXPECT_EQ(NativePath(program), native);
  // Such a byte is shown as U+FFFD.
  EXPECT_EQ(LocalToDisplayText(std::string("a") + By("FF") + "b"),
            "a\xEF\xBF\xBD" + std::string("b"));
  std::string exact;
  EXPECT_FALSE(ExactProgramPath(native, &exact));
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

TEST(LocalText, YenInAPathIsEscapedRatherThanABackslash) {
  EXPECT_EQ(ProgramPath("a\xC2\xA5"), std::string("a") + Ch("0000A5"));
  EXPECT_EQ(NativePath(std::string("a") + Ch("0000A5")), "a\xC2\xA5");
}

}  // namespace
}  // namespace tovik::platform

// The test program's own resources (test_resources.rc), stored as an
// installer stores its own.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/win32/win32_test_util.h"
// <windows.h> makes these names macros; the interface has operations so named.
#undef FindResource
#undef LoadString

namespace tovik::platform {
namespace {

TEST(ResourcesWin32Test, FindsByTypeNumberAndLanguage) {
  auto resources = OpenOwnResources();
  std::string bytes;
  // The descriptor is stored in Japanese and found with the neutral language.
  ASSERT_TRUE(resources->FindResource("BIN", 154, kLanguageNeutral, &bytes));
  EXPECT_EQ(bytes, "<gadget>descriptor</gadget>");
  ASSERT_TRUE(resources->FindResource("BIN", 151, kLanguageJapanese, &bytes));
  EXPECT_EQ(bytes, std::string("AP\0\0archive in 1041", 19));
  ASSERT_TRUE(resources->FindResource("BIN", 151, 1033, &bytes));
  EXPECT_EQ(bytes, std::string("AP\0\0archive in 1033", 19));
  ASSERT_TRUE(resources->FindResource("BIN", 156, kLanguageNeutral, &bytes));
  EXPECT_EQ(bytes, "only in 1033");
  EXPECT_TRUE(
      resources->FindResource("bin", 154, kLanguageNeutral, &bytes));  // names are case-blind
  bytes = "kept";
  EXPECT_FALSE(resources->FindResource("BIN", 154, 1033, &bytes));
  EXPECT_FALSE(resources->FindResource("BIN", 999, kLanguageNeutral, &bytes));
  EXPECT_FALSE(resources->FindResource("OTHER", 154, kLanguageNeutral, &bytes));
  EXPECT_EQ(bytes, "kept");
}

TEST(ResourcesWin32Test, StringsComeInTheLocalCodePage) {
  auto resources = OpenOwnResources();
  std::string text;
  ASSERT_TRUE(resources->LoadString(129, &text));
  EXPECT_EQ(text, "\x83\x4B\x83\x57\x83\x46\x83\x62\x83\x67\x83\x5C");  // ガジェットソ
  ASSERT_TRUE(resources->LoadString(131, &text));
  EXPECT_EQ(text, "GADGET");
  EXPECT_FALSE(resources->LoadString(130, &text));
  ASSERT_TRUE(resources->LoadSetting("downloadPageAddress", &text));
  EXPECT_EQ(text, "https://example.invalid/tovik");
  EXPECT_FALSE(resources->LoadSetting("other", &text));
}

TEST(ResourcesWin32Test, CopiesAResourceToAFile) {
  testing::WinTempFolder temp;
  auto resources = OpenOwnResources();
  File out;
  ASSERT_TRUE(out.OpenCreate(temp.path() + "\\copy"));
  out.Write("<", 1);
  ASSERT_TRUE(resources->CopyResourceTo("BIN", 151, kLanguageJapanese, out));
  EXPECT_FALSE(resources->CopyResourceTo("BIN", 999, kLanguageJapanese, out));
  out.Close();
  EXPECT_EQ(testing::ReadBytes(temp.path() + "\\copy"), std::string("<AP\0\0archive in 1041", 20));
}

}  // namespace
}  // namespace tovik::platform

// The test program's own resources (test_resources.rc and
// carried_resources.rc), stored as an installer stores its own.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/resource_check.h"
#include "platform/win32/module_resources.h"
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
  test::TestFolder temp{"platform"};
  auto resources = OpenOwnResources();
  File out;
  ASSERT_TRUE(out.OpenCreate(temp.Program() + "\\copy"));
  out.Write("<", 1);
  ASSERT_TRUE(resources->CopyResourceTo("BIN", 151, kLanguageJapanese, out));
  EXPECT_FALSE(resources->CopyResourceTo("BIN", 999, kLanguageJapanese, out));
  out.Close();
  EXPECT_EQ(test::ReadBytes(test::NativeOf(temp.Program() + "\\copy")),
            std::string("<AP\0\0archive in 1041", 20));
}

// The running program's resources are found in its file: the place reads
// back the bytes that the mapped module gives.
TEST(ResourcesWin32Test, LocatesItsResourcesInItsOwnFile) {
  auto resources = OpenOwnResources();
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string file = test::ReadBytes(test::NativeOf(self));
  for (uint16_t number : {151, 154}) {
    SCOPED_TRACE(number);
    std::string bytes;
    ASSERT_TRUE(resources->FindResource("BIN", number, kLanguageJapanese, &bytes));
    ResourcePlace place;
    ASSERT_TRUE(resources->LocateResource("BIN", number, kLanguageJapanese, &place));
    ASSERT_EQ(place.size, bytes.size());
    ASSERT_LE(place.offset + place.size, file.size());
    EXPECT_EQ(file.substr(place.offset, place.size), bytes);
    File own;
    EXPECT_TRUE(own.OpenRead(place.path)) << place.path;
  }
  ResourcePlace place;
  EXPECT_FALSE(resources->LocateResource("BIN", 999, kLanguageJapanese, &place));
  EXPECT_TRUE(resources->ContentsIntact());
}

// The fixture's check value is the one the authors' tool would stamp; when
// it is not, every test of this program's resources fails with it.
TEST(ResourcesWin32Test, TheCarriedCheckValueIsTheStampedOne) {
  HRSRC found =
      FindResourceExA(nullptr, "BIN", MAKEINTRESOURCEA(kResourceCheckNumber), kLanguageJapanese);
  ASSERT_NE(found, nullptr);
  std::string check(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                    SizeofResource(nullptr, found));
  EXPECT_EQ(check, MakeResourceCheck(std::string("AP\0\0archive in 1041", 19),
                                     "<gadget>descriptor</gadget>"));
}

// A copy of this program with one byte changed, loaded as data: its
// resources as the installer would see them.
std::string LoadStringOfCopy(const std::string& folder, const std::string& damage) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string bytes = test::ReadBytes(test::NativeOf(self));
  if (!damage.empty()) {
    // The resources come after the code and its constants, which hold the
    // same texts: the last one found is the resource.
    size_t at = bytes.rfind(damage);
    if (at == std::string::npos) return "<not found>";
    bytes[at + damage.size() - 1] ^= 1;
  }
  const std::string copy = folder + "\\copy" + std::to_string(damage.size()) + ".exe";
  if (!test::WriteBytes(test::NativeOf(copy), bytes)) return "<not written>";
  HMODULE module = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return "<not loaded>";
  std::string text = "<empty source>";
  bool located = false;
  {
    auto resources = OpenModuleResources(module);
    // A module loaded as data keeps no section layout to find a place by.
    ResourcePlace place;
    located = resources->LocateResource("BIN", 154, 0, &place);
    std::string bytes154;
    if (resources->LoadString(131, &text) != resources->FindResource("BIN", 154, 0, &bytes154)) {
      text = "<half a source>";
    }
  }
  FreeLibrary(module);
  return located ? "<located>" : text;
}

// damaged_installer_gives_no_resources: a change to the archive, the
// descriptor or the check value itself makes the program's resources an
// empty source, so that start-up stops before anything is written.
TEST(ResourcesWin32Test, DamagedInstallerGivesNoResources) {
  test::TestFolder temp{"platform"};
  EXPECT_EQ(LoadStringOfCopy(temp.Program(), ""), "GADGET");
  for (const char* damage : {"archive in 1041", "descriptor</gadget>", "TOVIKCHK"}) {
    EXPECT_EQ(LoadStringOfCopy(temp.Program(), damage), "<empty source>") << damage;
  }
}

}  // namespace
}  // namespace tovik::platform

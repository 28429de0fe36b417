// The test program's own resources (test_resources.rc and
// carried_resources.rc), stored as an installer stores its own.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "bundle/own_resources.h"
#include "bundle/resource_check.h"
#include "platform/win32/module_resources.h"
#include "tests/platform/win32/win32_test_util.h"
// <windows.h> makes these names macros; the interface has operations so named.
#undef FindResource
#undef LoadString

namespace tovik::platform {
namespace {

TEST(ResourcesWin32Test, FindsByTypeNumberAndLanguage) {
  auto resources = bundle::OpenOwnResources();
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
  auto resources = bundle::OpenOwnResources();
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
  auto resources = bundle::OpenOwnResources();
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
  auto resources = bundle::OpenOwnResources();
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

// The program's check value, stamped once it was linked, covers its file:
// when it does not match, every test of this program's resources fails with
// it.
TEST(ResourcesWin32Test, TheProgramPassesItsCheck) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  File own;
  ASSERT_TRUE(own.OpenRead(ProgramPath(self)));
  EXPECT_TRUE(bundle::PeCheckPasses(bundle::ReadAtOf(own), own.Length()));
}

// A copy of this program with one byte changed, loaded as data, as the
// installer would see its resources: "intact", or "damaged" when it gives
// its strings (the damaged one's too) but none of its other resources.
std::string WhatACopyGives(const std::string& folder, const std::string& damage) {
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
  std::string what;
  {
    auto resources = bundle::CheckedProgramResources(OpenModuleResources(module), copy);
    // A module loaded as data keeps no section layout to find a place by.
    ResourcePlace place;
    std::string kind, descriptor;
    const bool strings = resources->LoadString(131, &kind);
    const bool found = resources->FindResource("BIN", 154, 0, &descriptor);
    if (resources->LocateResource("BIN", 154, 0, &place)) {
      what = "<located>";
    } else if (strings && found && resources->ContentsIntact()) {
      what = "intact";
    } else if (strings && !found && !resources->ContentsIntact()) {
      what = "damaged";
    } else {
      what = "<half a source>";
    }
  }
  FreeLibrary(module);
  return what;
}

// check_value_covers_only_archive_and_descriptor: a change to the archive,
// the descriptor, the check value, the code or the texts of the string table
// makes the program's resources a source of strings only, so that start-up
// says the installer is damaged before anything is written.
TEST(ResourcesWin32Test, DamagedInstallerGivesNoResources) {
  test::TestFolder temp{"platform"};
  EXPECT_EQ(WhatACopyGives(temp.Program(), ""), "intact");
  const std::string damages[] = {
      "archive in 1041",     "descriptor</gadget>",           "TOVIKCHK",
      "This program cannot", std::string("G\0A\0D\0G\0E", 9),  // string 131 in the string table,
                                                               // UTF-16
  };
  for (const std::string& damage : damages) {
    EXPECT_EQ(WhatACopyGives(temp.Program(), damage), "damaged") << damage;
  }
}

}  // namespace
}  // namespace tovik::platform

#include "bundle/own_resources.h"

#include <gtest/gtest.h>

#include <string>

#include "bundle/resource_bundle.h"
#include "resources/resource_ids.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/file_bytes.h"

namespace tovik::bundle {
namespace {

using platform::kLanguageJapanese;
using platform::kTypeBinary;
using platform::kTypeString;

// A Windows program's resources over a file that carries no check value (or
// none at all): its strings alone, the download page among them as the
// setting, and none of its other resources.
TEST(OwnResourcesTest, ProgramWithoutAPassingCheckGivesItsStringsAlone) {
  test::TestFolder folder{"bundle"};
  test::WriteBytes(folder.path() / "program.exe", "MZ but no program");
  for (const std::string& path :
       {platform::ProgramPath((folder.path() / "program.exe").string()), std::string()}) {
    SCOPED_TRACE(path);
    ResourceBundle program;
    program.Add(kTypeString, TOVIK_STRING_KIND, kLanguageJapanese, "kind");
    program.Add(kTypeString, TOVIK_STRING_DOWNLOAD_PAGE, kLanguageJapanese, "http://example.org/");
    program.Add(kTypeBinary, TOVIK_BIN_DESCRIPTOR, kLanguageJapanese, "<gadget/>");
    auto resources = CheckedProgramResources(MakeBundleSource(std::move(program)), path);
    EXPECT_FALSE(resources->ContentsIntact());
    std::string text;
    EXPECT_TRUE(resources->LoadString(TOVIK_STRING_KIND, &text));
    EXPECT_EQ(text, "kind");
    ASSERT_TRUE(resources->LoadSetting("downloadPageAddress", &text));
    EXPECT_EQ(text, "http://example.org/");
    EXPECT_FALSE(resources->LoadSetting("other", &text));
    EXPECT_FALSE(
        resources->FindResource(kTypeBinary, TOVIK_BIN_DESCRIPTOR, kLanguageJapanese, &text));
    platform::ResourcePlace place;
    EXPECT_FALSE(
        resources->LocateResource(kTypeBinary, TOVIK_BIN_DESCRIPTOR, kLanguageJapanese, &place));
  }
}

}  // namespace
}  // namespace tovik::bundle

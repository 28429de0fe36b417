// A Windows installer that tovik-mkinstaller stamps, as the toolchain's own
// resource reader lists it: the version resource and the stub's manifest,
// kept. The stub is the program that TOVIK_WINDOWS_STUB names (the Windows
// tree's tovik-setup.exe), else a PE fixture that carries a manifest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "maker/pe_image.h"
#include "platform/run_program.h"
#include "tests/maker/maker_test_util.h"
#include "tests/maker/pe_test_util.h"
#include "tests/mkinstaller/mkinstaller_fixture.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using maker::PeId;
using maker::PeImage;
using maker::PeResource;
using test::MkInstallerTest;
using test::ReadBytes;
using test::Result;

constexpr char kWindres[] = "x86_64-w64-mingw32-windres";

std::vector<PeResource> Manifests(const PeImage& image) {
  std::vector<PeResource> manifests;
  for (const PeResource& r : image.resources()) {
    if (r.type == PeId::Number(maker::kPeTypeManifest)) manifests.push_back(r);
  }
  return manifests;
}

TEST_F(MkInstallerTest, WindresListsTheVersionResourceAndTheKeptManifest) {
  platform::ProgramRun run;
  std::string error;
  if (!platform::RunProgram(kWindres, {"--version"}, &run, &error)) GTEST_SKIP() << error;
  const char* real = std::getenv("TOVIK_WINDOWS_STUB");
  const std::string stub = real != nullptr && *real != '\0' ? real : (root_ / "stub.exe").string();
  if (stub == (root_ / "stub.exe").string()) {
    // Only resources that windres can take apart, and a version resource of
    // the stub's own, which goes.
    test::WriteBytes(
        stub,
        test::MakePeFixture(test::PeFixtureOf({
            {PeId::Number(maker::kPeTypeManifest), PeId::Number(1), 1033,
             "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"/>", 0},
            {PeId::Number(maker::kPeTypeVersion), PeId::Number(1), 1033, "the stub's own", 0},
        })));
  }
  const PeImage bare = ReadImage(stub);
  ASSERT_FALSE(Manifests(bare).empty()) << stub << " carries no manifest";

  fs::create_directories(root_ / "out");
  // "é", which code page 932 lacks, in the installer's name; "ミニ工房" as the author.
  const std::string output = (root_ / "out" / "setup-\xC3\xA9.exe").string();
  Result r = Run({(root_ / "MyGadget").string(), "--title", test::kTitleUtf8, "--stub", stub,
                  "--author", "\xE3\x83\x9F\xE3\x83\x8B\xE5\xB7\xA5\xE6\x88\xBF", "--addon-version",
                  "3.1.4", "-o", output});
  ASSERT_EQ(r.status, 0) << r.errors;

  // Our own reader: the manifest as it was, the version resource's names.
  const PeImage image = ReadImage(output);
  const auto manifests = Manifests(image);
  ASSERT_EQ(manifests.size(), Manifests(bare).size());
  for (size_t i = 0; i < manifests.size(); ++i) {
    EXPECT_EQ(manifests[i].data, Manifests(bare)[i].data);
    EXPECT_EQ(manifests[i].language, Manifests(bare)[i].language);
  }
  const PeResource* version =
      image.Find(PeId::Number(maker::kPeTypeVersion), PeId::Number(1), 1041);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(image.Find(PeId::Number(maker::kPeTypeVersion), PeId::Number(1), 1033), nullptr);
  test::VersionReadBack v = test::ReadVersion(version->data);
  EXPECT_EQ(v.problems, "");
  EXPECT_EQ(v.strings["041103A4\\OriginalFilename"], u"setup-\u00E9.exe");
  EXPECT_EQ(v.strings["041103A4\\InternalName"], u"setup-\u00E9");

  // windres: the version resource as a resource script, and the manifest.
  const std::string script = (root_ / "installer.rc").string();
  ASSERT_TRUE(
      platform::RunProgram(kWindres, {"-i", output, "-O", "rc", "-o", script}, &run, &error))
      << error;
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::string listing = ReadBytes(script);
  for (const char* line : {
           "1 VERSIONINFO\n",
           " FILEVERSION 3, 1, 4, 0\n",
           " PRODUCTVERSION 3, 1, 4, 0\n",
           " FILETYPE 0x1\n",
           "    BLOCK \"041103A4\"\n",
           "      VALUE \"CompanyName\", L\"\\x30df\\x30cb\\x5de5\\x623f\"\n",
           "      VALUE \"FileDescription\", L\"\\x30df\\x30cb\\x6642\\x8a08\"\n",
           "      VALUE \"FileVersion\", \"3.1.4.0\"\n",
           "      VALUE \"OriginalFilename\", L\"setup-\\351.exe\"\n",
           "      VALUE \"ProductName\", L\"\\x30df\\x30cb\\x6642\\x8a08\"\n",
           "    VALUE \"Translation\", 0x411, 932\n",
           "1 24 /* RT_MANIFEST */\n",
       }) {
    EXPECT_NE(listing.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tovik

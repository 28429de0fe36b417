// The check value of installers that tovik-mkinstaller writes covers every
// byte of them: a table of single-byte flips at many places of a Linux and
// of a Windows installer, each found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "bundle/resource_check.h"
#include "maker/pe_resources.h"
#include "tests/maker/maker_test_util.h"
#include "tests/maker/pe_test_util.h"
#include "tests/mkinstaller/mkinstaller_fixture.h"
#include "tests/platform/platform_test_util.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using maker::PeId;
using test::MkInstallerTest;
using test::ReadBytes;
using test::Result;
using test::WriteBytes;

struct Place {
  std::string label;
  size_t offset;
};

// The offset of needle's middle byte after from; npos when it is not there.
size_t Middle(const std::string& haystack, const std::string& needle, size_t from = 0) {
  const size_t at = haystack.find(needle, from);
  return at == std::string::npos ? at : at + needle.size() / 2;
}

// Whether the Linux installer at path would install: its bundle's structure
// sound and the whole file's checksum right.
bool BundleInstallerIntact(const std::string& path) {
  auto source = bundle::OpenBundleFile(path);
  std::string descriptor;
  return source->FindResource("BIN", 154, platform::kLanguageNeutral, &descriptor) &&
         source->ContentsIntact();
}

bool PeInstallerIntact(const std::string& path) {
  platform::File file;
  return file.OpenRead(platform::ProgramPath(path)) &&
         bundle::PeCheckPasses(bundle::ReadAtOf(file), file.Length());
}

// Flips one bit at each place of installer (written to path) and expects
// each to be found; the undamaged installer passes.
void ExpectEveryFlipFound(const std::string& installer, const std::string& path,
                          const std::vector<Place>& places, bool (*intact)(const std::string&)) {
  WriteBytes(path, installer);
  ASSERT_TRUE(intact(path));
  for (const Place& place : places) {
    SCOPED_TRACE(place.label + " at " + std::to_string(place.offset));
    ASSERT_LT(place.offset, installer.size());
    std::string damaged = installer;
    damaged[place.offset] ^= 0x04;
    WriteBytes(path, damaged);
    EXPECT_FALSE(intact(path));
  }
}

// check_value_covers_only_archive_and_descriptor, for the Linux installer:
// the real default installer (the bare program with the sample gadget).
TEST_F(MkInstallerTest, AFlipAnywhereInALinuxInstallerIsFound) {
  const std::string installerPath = std::string(TOVIK_BINARY_DIR) + "/tools/tovik-setup";
  if (!fs::exists(installerPath)) GTEST_SKIP() << installerPath << " is not built";
  const std::string installer = ReadBytes(installerPath);
  bundle::ResourceBundle bundle;
  uint64_t programSize = 0;
  ASSERT_TRUE(bundle.ReadFromFile(installerPath, &programSize));
  const size_t program = static_cast<size_t>(programSize), end = installer.size();
  const std::string& archive = bundle.Find("BIN", 151, platform::kLanguageJapanese)->data;
  std::vector<Place> places = {
      {"ELF header", 5},
      {"program headers", 64 + 4},
      {"the program's own texts", Middle(installer, "installs the add-on that it carries")},
      {"string 129", Middle(installer, test::BundleData(bundle, "STRING", 129), program)},
      {"the download page", Middle(installer, "https://", program)},
      {"archive", Middle(installer, archive, program)},
      {"descriptor", Middle(installer, test::BundleData(bundle, "BIN", 154), program)},
      {"body's version", program + 8},
      {"first record's size", program + 16 + 6},
      {"trailer's body size", end - 24},
      {"trailer's checksum", end - 15},
      {"trailer's version", end - 12},
      {"trailer's magic", end - 3},
  };
  for (size_t at = 4096; at < program; at += 256 * 1024) {
    places.push_back({"program", at});
  }
  ExpectEveryFlipFound(installer, (root_ / "setup").string(), places, BundleInstallerIntact);
}

// The same for a Windows installer that the tool writes, from a stub with
// code, dialogs, a manifest and a version resource (or the real one that
// TOVIK_WINDOWS_STUB names).
TEST_F(MkInstallerTest, AFlipAnywhereInAWindowsInstallerIsFound) {
  const char* real = std::getenv("TOVIK_WINDOWS_STUB");
  std::string stub = (root_ / "stub.exe").string();
  if (real != nullptr && *real != '\0') {
    stub = real;
  } else {
    WriteBytes(stub, test::MakePeFixture(test::PeFixtureOf(test::PeStubResources())));
  }
  fs::create_directories(root_ / "out");
  Result r = Run(
      {(root_ / "MyGadget").string(), "--title", test::kTitleUtf8, "--stub", stub, "-o", Output()});
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string installer = ReadBytes(Output());
  const maker::PeImage image = OutputImage();
  auto data = [&](const PeId& type, uint16_t number, uint16_t language) {
    const maker::PeResource* r = image.Find(type, PeId::Number(number), language);
    return r == nullptr ? std::string("<none>") : r->data;
  };
  const uint32_t pe = platform::GetLe32(installer.data() + 0x3C);
  std::vector<Place> places = {
      {"DOS header", 2},
      {"PE signature", pe + 1},
      {"file header", pe + 4 + 18},
      {"optional header", pe + 24 + 56},
      {"section table", pe + 24 + platform::GetLe16(installer.data() + pe + 20) + 9},
      {"string table", Middle(installer, data(PeId::Number(maker::kPeTypeString), 9, 1041))},
      {"archive", Middle(installer, data(PeId::Name("BIN"), 151, 1041))},
      {"descriptor", Middle(installer, data(PeId::Name("BIN"), 154, 1041))},
      {"version", Middle(installer, data(PeId::Number(maker::kPeTypeVersion), 1, 1041))},
  };
  for (const maker::PeResource& r : image.resources()) {
    if (r.type == PeId::Number(5) || r.type == PeId::Number(maker::kPeTypeManifest)) {
      places.push_back(
          {r.type == PeId::Number(5) ? "dialog" : "manifest", Middle(installer, r.data)});
    }
  }
  for (size_t at = 0x400; at < installer.size(); at += 4096) places.push_back({"anywhere", at});
  ExpectEveryFlipFound(installer, Output(), places, PeInstallerIntact);
}

}  // namespace
}  // namespace tovik

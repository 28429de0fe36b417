// The installer reads its archive where it lies in its own file, and makes
// nothing lasting before its own contents are known to be intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/installer.h"
#include "app/texts.h"
#include "bundle/resource_bundle.h"
#include "platform/crc32.h"
#include "platform/file.h"
#include "tests/app/fakes.h"
#include "tests/app/sandbox.h"
#include "tests/support/file_bytes.h"
#include "ui/dialog_front_end.h"

namespace tovik {
namespace {

using test::FakeResources;
using test::kClockList;
using test::MakeArchive;
using test::Sandbox;
using test::ScriptedView;
namespace fs = std::filesystem;

class ArchiveInPlaceTest : public ::testing::Test {
 protected:
  ArchiveInPlaceTest() {
    settings =
        test::SettingsFor(sandbox.host().string(), "GADGET", "Dummy", "dummygadget", "dummy");
  }

  static std::string Archive(const std::string& movie) {
    return MakeArchive({{"dummygadget\\", ""},
                        {"dummygadget\\gadget.xml", "<gadget/>"},
                        {"dummygadget\\movie.swf", movie}});
  }

  // Writes an installer program that carries archive in its bundle; damageAt,
  // when not npos, flips one byte of the archive after the bundle was sealed.
  fs::path WriteInstaller(const std::string& archive, size_t damageAt = std::string::npos) {
    bundle::ResourceBundle bundle;
    bundle.Add(platform::kTypeBinary, 151, platform::kLanguageJapanese, archive);
    bundle.Add(platform::kTypeBinary, 154, platform::kLanguageNeutral, "<exegadget/>");
    std::string bytes = bundle.Serialize("program");
    if (damageAt != std::string::npos) {
      size_t at = bytes.find(archive) + damageAt;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    }
    fs::path path = sandbox.root / "setup";
    test::WriteBytes(path, bytes);
    return path;
  }

  bool Install(const platform::ResourceSource& resources) {
    test::FakeProcesses processes;
    DialogFrontEnd ui(view, processes);
    platform::RealDisk disk;
    Installer installer(settings, resources, ui, disk);
    detail.clear();
    return installer.InstallFromResource(151, &detail);
  }

  fs::path list() const { return sandbox.host() / "engadget.xml"; }
  fs::path folder() const { return sandbox.host() / "gadget/dummygadget"; }

  Sandbox sandbox;
  InstallSettings settings;
  ScriptedView view;
  std::string detail;
};

// Small data is kept in memory when the bundle is opened and large data is
// left in the file; either way the archive is read from the installer's own
// file, so no temporary file is needed: there is no temporary folder at all.
// A large file is copied by the kernel, and the record still holds the
// CRC-32 of its bytes, spliced from the pieces that the contents' check read.
TEST_F(ArchiveInPlaceTest, ArchiveIsReadWhereItLiesWithoutATemporaryFile) {
  for (size_t size : {size_t{4}, size_t{300 * 1024 + 5}, size_t{9 * 1024 * 1024 + 5}}) {
    SCOPED_TRACE(size);
    fs::remove_all(sandbox.host() / "gadget");
    fs::remove_all(sandbox.host() / ".tovik-installed");
    fs::remove_all(sandbox.tmp());
    const std::string movie = test::VaryingBytes(size, 7);
    auto resources = bundle::OpenBundleFile(WriteInstaller(Archive(movie)).string());
    ASSERT_TRUE(Install(*resources)) << detail;
    EXPECT_TRUE(test::ReadBytes(folder() / "movie.swf") == movie);
    EXPECT_EQ(test::ReadBytes(folder() / "gadget.xml"), "<gadget/>");
    EXPECT_FALSE(fs::exists(sandbox.tmp()));
    char crc[32];
    std::snprintf(crc, sizeof crc, "crc32=\"%08x\"", platform::Crc32(movie.data(), movie.size()));
    const std::string record =
        test::ReadBytes(sandbox.host() / ".tovik-installed/gadget-dummygadget.xml");
    EXPECT_NE(record.find(std::string("size=\"") + std::to_string(size) + "\" " + crc),
              std::string::npos)
        << record;
  }
}

// One flipped byte in a file's data passes every check of the archive's
// structure and is extracted; the check of the installer's contents then
// undoes the whole installation, the replaced files and the list included.
// A large file's flipped byte lies in the middle, in a piece whose CRC-32
// the check hands to the copy.
TEST_F(ArchiveInPlaceTest, DamagedArchiveBytesInstallNothing) {
  for (size_t size : {size_t{4}, size_t{300 * 1024 + 5}, size_t{9 * 1024 * 1024 + 5}}) {
    SCOPED_TRACE(size);
    fs::remove_all(sandbox.host() / "gadget");
    fs::create_directories(folder());
    test::WriteBytes(folder() / "movie.swf", "old movie");
    test::WriteBytes(list(), kClockList);
    const std::string archive = Archive(test::VaryingBytes(size, 7));
    const size_t damageAt = archive.size() - (size > 1024 * 1024 ? size / 2 : 2);
    auto resources = bundle::OpenBundleFile(WriteInstaller(archive, damageAt).string());
    view.answers = {MessageBoxResult::Yes};
    EXPECT_FALSE(Install(*resources));
    // The damaged installer's own words, not a disk failure's.
    EXPECT_NE(detail.find(texts::kInstallerDamaged), std::string::npos);
    EXPECT_EQ(detail.find(texts::kCauseIoError), std::string::npos);
    EXPECT_EQ(test::ReadBytes(list()), kClockList);
    EXPECT_EQ(test::ReadBytes(folder() / "movie.swf"), "old movie");
    EXPECT_FALSE(fs::exists(folder() / "gadget.xml"));
    EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
  }
}

// Where the installer's own file cannot be opened, the archive is copied to a
// temporary file, which is gone afterwards; the contents' check holds there
// too.
TEST_F(ArchiveInPlaceTest, CopyIsTheFallbackWhenTheOwnFileCannotBeOpened) {
  for (bool intact : {true, false}) {
    SCOPED_TRACE(intact);
    fs::remove_all(sandbox.host() / "gadget");
    fs::remove(list());
    FakeResources resources;
    resources.Add("BIN", 151, 1041, Archive("CWS"));
    resources.place =
        platform::ResourcePlace{platform::ProgramPath((sandbox.root / "gone").string()), 0, 100};
    resources.intact = intact;
    EXPECT_EQ(Install(resources), intact) << detail;
    EXPECT_EQ(fs::exists(folder() / "movie.swf"), intact);
    EXPECT_EQ(fs::exists(list()), intact);
    EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
  }
}

}  // namespace
}  // namespace tovik

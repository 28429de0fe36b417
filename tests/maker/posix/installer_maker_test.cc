// The maker meets a FIFO, permissions and links: things of POSIX.
#include "maker/installer_maker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bundle/resource_bundle.h"
#include "tests/maker/installer_maker_fixture.h"
#include "tests/maker/maker_test_util.h"

namespace tovik::maker {
namespace {

namespace fs = std::filesystem;
using bundle::ResourceBundle;
using test::BundleData;
using test::InstallerMakerTest;
using test::ReadBytes;
using test::WriteBytes;

const std::string& kProgram = test::kBareProgram;

TEST_F(InstallerMakerTest, AFifoAmongThePicturesIsNeverOpened) {
  fs::path pictures = root_ / "pictures";
  fs::create_directories(pictures);
  WriteBytes(pictures / "bitmap140.bmp", "BM140");
  mkfifo((pictures / "readme").c_str(), 0600);  // not a picture's name: never opened
  ResourceBundle bundle;
  std::string error;
  ASSERT_TRUE(AddPictures(pictures.string(), &bundle, &error)) << error;
  EXPECT_EQ(bundle.entries().size(), 1u);
  EXPECT_EQ(BundleData(bundle, "BITMAP", 140), "BM140");
}

TEST_F(InstallerMakerTest, TheInstallerHasTheStubsBitsAndRunsForItsOwner) {
  fs::permissions(root_ / "stub", fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
  ResourceBundle fresh;
  fresh.Add("STRING", 131, platform::kLanguageJapanese, "NEW");
  EXPECT_EQ(WriteWith(fresh), fresh.Serialize(kProgram));
  EXPECT_EQ(fs::status(Output()).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// The old fixed temporary name was opened as it stood: a link there, made by
// anyone who may write the folder, had the installer written into the file
// it named.
TEST_F(InstallerMakerTest, ALinkAtTheOldFixedTemporaryNameIsNotFollowed) {
  WriteBytes(root_ / "victim", "not to be written");
  fs::create_symlink(root_ / "victim", root_ / "out" / "setup.tmp-mkinstaller");
  InstallerRequest request = Spec((root_ / "MyGadget").string());
  request.title = "t";
  std::string error;
  ASSERT_TRUE(MakeInstaller(request, &error)) << error;
  EXPECT_EQ(ReadBytes(root_ / "victim"), "not to be written");
  EXPECT_TRUE(fs::is_symlink(root_ / "out" / "setup.tmp-mkinstaller"));
  EXPECT_EQ(ReadBytes(Output()).substr(0, kProgram.size()), kProgram);
}

}  // namespace
}  // namespace tovik::maker

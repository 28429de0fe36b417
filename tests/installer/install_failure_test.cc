// A failed or interrupted installation leaves the add-on's folder and the list
// as they were, and says which file failed and why.
// (A file-size limit and a killed installer: posix/.)
#include <gtest/gtest.h>

#include <map>

#include "app/application.h"
#include "app/installer.h"
#include "app/path_helpers.h"
#include "app/texts.h"
#include "package/install_journal.h"
#include "platform/replace_file.h"
#include "tests/installer/install_failure_fixture.h"

namespace tovik {
namespace {

using test::FakeResources;
using test::InstallFailureTest;
using test::MakeArchive;
using test::Sandbox;
using test::ScriptedView;
namespace fs = std::filesystem;

TEST_F(InstallFailureTest, FailedExtractionLeavesTheFolderAndTheListAsTheyWere) {
  // The third file cannot be created: its folder is a file in the old version.
  test::WriteBytes(sandbox.host() / "gadget/dummygadget/sub", "a file");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\added.txt", "added"},
                             {"dummygadget\\sub\\x.txt", "x"}}));
  auto before = HostNow();
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_EQ(HostNow(), before);
  EXPECT_NE(
      detail.find(platform::DisplayPath(settings.destinationRoot + "dummygadget\\sub\\x.txt")),
      std::string::npos);
  EXPECT_NE(detail.find(texts::kCauseNotFound), std::string::npos);
  EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

TEST_F(InstallFailureTest, NewAddOnRootAndListAreGoneAfterAFailure) {
  fs::remove_all(sandbox.host() / "gadget");
  fs::remove(sandbox.host() / "engadget.xml");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\no\\x.txt", "x"}}));
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_TRUE(HostNow().empty());
}

// The copy of the archive goes to the temporary folder first; when no file
// can be made there, the failure names that folder and the cause, and nothing
// of the host is touched.
TEST_F(InstallFailureTest, TempFileFailureNamesTheTemporaryFolderAndTheCause) {
  resources.Add("BIN", 151, 1041, MakeArchive({{"dummygadget\\", ""}}));
  fs::remove_all(sandbox.tmp());
  auto before = HostNow();
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_EQ(HostNow(), before);
  const std::string folder = platform::TempFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(detail.find(platform::DisplayPath(RemoveTrailingChar(folder, '\\'))), std::string::npos)
      << detail;
  EXPECT_NE(detail.find(texts::kCauseNotFound), std::string::npos) << detail;
}

}  // namespace
}  // namespace tovik

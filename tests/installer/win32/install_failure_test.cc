// An installer killed half way on Windows: its child process is a death test
// of GoogleTest, which Windows runs afresh in the test's own sandbox.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/installer.h"
#include "package/install_journal.h"
#include "platform/file.h"
#include "platform/replace_file.h"
#include "tests/installer/install_failure_fixture.h"

namespace tovik {
namespace {

using test::InstallFailureTest;
using test::MakeArchive;
using test::Sandbox;
namespace fs = std::filesystem;

// Writes bytes into a new temporary file of the system's; false when none
// could be made.
bool LeaveTempFile(const std::string& bytes) {
  std::string path = platform::MakeTempFileName();
  platform::File file;
  if (path.empty() || !file.OpenCreate(path)) return false;
  file.Write(bytes.data(), bytes.size());
  file.Close();
  return true;
}

TEST_F(InstallFailureTest, InstallerKilledPartWayIsUndoneAtTheNextStart) {
  auto before = HostNow();
  // Killed after keeping the list (its backup is then the same file under a
  // second name), and killed after replacing it; each time with its copy of
  // the archive left in the temporary folder.
  for (bool listReplaced : {false, true}) {
    SCOPED_TRACE(listReplaced ? "list replaced" : "list kept");
    EXPECT_EXIT(
        {
          InstallJournal journal(disk);
          bool begun =
              journal.Begin(settings.hostFolder + kJournalName, settings.destinationRoot) &&
              journal.KeepList(settings.hostFolder + kListFileName);
          if (listReplaced) {
            begun = begun && platform::ReplaceFileContents(settings.hostFolder + kListFileName,
                                                           "<new list/>");
          }
          std::_Exit(begun && LeaveTempFile(MakeArchive({{"dummygadget\\", ""}})) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    test::WriteBytes(sandbox.tmp() / "~0F0F.tmp", "another program's");

    EXPECT_TRUE(Recover());
    EXPECT_EQ(HostNow(), before);
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(sandbox.tmp())) {
      left.push_back(item.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"~0F0F.tmp"})
        << "only the dead installer's temporary file is removed";
  }
}

// Wine names the system's temporary files in lower-case hexadecimal
// ("~46ba.tmp"), and a dead installer's copy of its archive so named was never
// removed: only upper-case names were taken for the system's.
TEST_F(InstallFailureTest, ADeadInstallersCopyNamedInLowerCaseHexIsRemoved) {
  const std::string copy = MakeArchive({{"dummygadget\\", ""}});
  for (const char* name : {"~4abc.tmp", "~4ABD.tmp", "~4abe.TMP"}) {
    test::WriteBytes(sandbox.tmp() / name, copy);
  }
  test::WriteBytes(sandbox.tmp() / "~0f0f.tmp", "another program's");
  EXPECT_TRUE(Recover());
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(sandbox.tmp())) {
    left.push_back(item.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"~0f0f.tmp"});
}

}  // namespace
}  // namespace tovik

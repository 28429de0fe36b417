// An extraction killed half way on Windows: its child process is a death test
// of GoogleTest, which Windows runs afresh in the test's own folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "package/install_journal.h"
#include "tests/package/extract_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::JournalTest;
using test::ReadBytes;

TEST_F(JournalTest, AKilledChangeIsUndoneByTheNextRecover) {
  Prepare();
  // The child makes the changes and ends at once, its files left open and
  // its journal neither committed nor rolled back, as after a kill.
  EXPECT_EXIT(
      {
        InstallJournal journal(disk_);
        std::_Exit(Change(journal) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(list()), "<new list/>");
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_TRUE(Recovered());
  EXPECT_EQ(Now(), before_);
}

}  // namespace
}  // namespace tovik

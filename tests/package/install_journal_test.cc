// An extraction that records its changes can be undone to the last byte.
// (Links, and a change killed half way: posix/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "package/install_journal.h"
#include "platform/replace_file.h"
#include "tests/package/extract_fixture.h"
#include "tests/support/failing_disk.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::JournalTest;
using test::ReadBytes;

TEST_F(JournalTest, RollBackPutsEveryFileAndTheListBack) {
  Prepare();
  {
    InstallJournal journal(disk_);
    ASSERT_TRUE(Change(journal));
    EXPECT_EQ(ReadBytes(dest() / "G" / "old.txt"), "replaced");
    EXPECT_TRUE(journal.RollBack());
  }
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, AJournalThatIsNeitherCommittedNorRolledBackUndoesItself) {
  Prepare();
  {
    InstallJournal journal(disk_);
    ASSERT_TRUE(Change(journal));
  }
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, CommitKeepsTheNewFilesAndLeavesNoBackups) {
  Prepare();
  InstallJournal journal(disk_);
  ASSERT_TRUE(Change(journal));
  journal.Commit();
  EXPECT_EQ(Now(), Committed());
}

// Every call of a change through the journal and its commit fails in turn. A
// change that fails is undone to the last byte; one that can do without the
// call leaves what Recover makes exactly the committed result. No temporary
// or backup file is left. The record of an earlier installation is put
// back, and without one the new record and its folder go.
TEST_F(JournalTest, FailingAnyCallOfAChangeIsUndone) {
  auto clear = [&] {
    for (const auto& e : fs::directory_iterator(temp_.path())) fs::remove_all(e.path());
    fs::create_directories(dest());
    fs::create_directories(outside());
  };
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "with an older record" : "without a record");
    olderRecord_ = older;
    clear();
    Prepare();
    test::FailingDisk counting;
    {
      InstallJournal journal(counting);
      ASSERT_TRUE(Change(journal, counting));
      journal.Commit();
    }
    const auto after = Now();
    ASSERT_EQ(after, Committed());
    const int calls = counting.calls();
    ASSERT_GT(calls, 15);

    for (int n = 1; n <= calls; ++n) {
      clear();
      Prepare();
      test::FailingDisk failing(n);
      bool changed = false;
      try {
        // A change that fails is undone by the journal on its way out.
        InstallJournal journal(failing);
        changed = Change(journal, failing);
        if (changed) journal.Commit();
      } catch (const platform::FileError&) {
        changed = false;
      }
      const std::string call = failing.Describe(n);
      if (changed) {
        EXPECT_TRUE(Recovered()) << call;
        EXPECT_EQ(Now(), after) << call;
      } else {
        EXPECT_EQ(Now(), before_) << call;
      }
    }
    RecordProperty(older ? "callsWithOlderRecord" : "calls", calls);
  }
}

// The commit's removal of the backups could not see them (its tree did not
// open): the journal, marked done, stays, and the next Recover removes them.
TEST_F(JournalTest, BackupsNotSeenAtTheCommitStayForTheNextRecover) {
  Prepare();
  // The extraction's tree, the removals', the commit's, then the one that
  // drops the backups.
  test::FailingDisk failing("OpenTree", 4);
  {
    InstallJournal journal(failing);
    ASSERT_TRUE(Change(journal, failing));
    journal.Commit();
  }
  ASSERT_NE(failing.failed(), 0);
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_TRUE(Recovered());
  EXPECT_EQ(Now(), Committed());
}

// The journal's file failed to close after the done mark was flushed: the
// change is kept, not left half undone, and nothing of it stays.
TEST_F(JournalTest, ACloseThatFailsAfterTheDoneMarkKeepsTheChange) {
  Prepare();
  // The three extracted files, then the journal itself.
  test::FailingDisk failing("Close", 4);
  {
    InstallJournal journal(failing);
    ASSERT_TRUE(Change(journal, failing));
    EXPECT_NO_THROW(journal.Commit());
  }
  ASSERT_NE(failing.failed(), 0);
  EXPECT_EQ(Now(), Committed());
}

// The list could not be looked at when it was to be kept: taken for missing,
// the undoing removed it.
TEST_F(JournalTest, AListThatCannotBeLookedAtIsNotTakenForMissing) {
  Prepare();
  test::FailingDisk failing("GetItemInfo", 1);
  {
    InstallJournal journal(failing);
    ASSERT_TRUE(journal.Begin(JournalPath(), Destination()));
    EXPECT_FALSE(journal.KeepList(ListPath()));
    ASSERT_NE(failing.failed(), 0);
    ASSERT_TRUE(platform::ReplaceFileContents(ListPath(), "<new list/>"));
    EXPECT_TRUE(journal.RollBack());
  }
  EXPECT_EQ(ReadBytes(list()), "<new list/>") << "a list never kept is never undone";
}

TEST_F(JournalTest, ListThatDidNotExistIsRemovedAgain) {
  Prepare();
  fs::remove(list());
  before_.erase("engadget.xml");
  InstallJournal journal(disk_);
  ASSERT_TRUE(Change(journal));
  EXPECT_TRUE(fs::exists(list()));
  ASSERT_TRUE(journal.RollBack());
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, ASecondJournalCannotBegin) {
  InstallJournal first(disk_), second(disk_);
  ASSERT_TRUE(first.Begin(JournalPath(), Destination()));
  EXPECT_FALSE(second.Begin(JournalPath(), Destination()));
  first.Commit();
  EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
}  // namespace tovik

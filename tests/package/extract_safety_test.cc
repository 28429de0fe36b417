// Extraction never leaves its destination through links found there, and an
// extraction that records its changes can be undone to the last byte.
// (Links, and a change killed half way: posix/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "package/install_journal.h"
#include "platform/replace_file.h"
#include "tests/package/extract_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::ExtractSafetyTest;
using test::JournalTest;
using test::ReadBytes;
using test::WriteBytes;

TEST_F(ExtractSafetyTest, ExtractionLeavesAHardLinkedFileElsewhereAsItWas) {
  fs::create_directories(dest() / "G");
  WriteBytes(outside() / "victim.txt", "mine");
  // Both names now stand for one file, so writing into x.txt in place would change victim.txt too.
  // The checks below pass only when extraction puts a new file under the name x.txt.
  fs::create_hard_link(outside() / "victim.txt", dest() / "G" / "x.txt");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "new").Build()));
  ASSERT_TRUE(archive_.ExtractAll(Destination()));
  EXPECT_EQ(ReadBytes(dest() / "G" / "x.txt"), "new");
  EXPECT_EQ(ReadBytes(outside() / "victim.txt"), "mine");
}

// --- The journal ------------------------------------------------------------

TEST_F(JournalTest, RollBackPutsEveryFileAndTheListBack) {
  Prepare();
  {
    // The inner block ends the journal's life before the comparison, so the result also covers
    // what its destructor does after a successful RollBack.
    InstallJournal journal;
    ASSERT_TRUE(Change(journal));
    EXPECT_EQ(ReadBytes(dest() / "G" / "old.txt"), "replaced");
    EXPECT_TRUE(journal.RollBack());
  }
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, AJournalThatIsNeitherCommittedNorRolledBackUndoesItself) {
  Prepare();
  {
    InstallJournal journal;
    ASSERT_TRUE(Change(journal));
  }
  // Now() takes in the whole temporary folder except the archive, so a leftover journal or backup
  // fails this just as a wrong file does.
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, CommitKeepsTheNewFilesAndLeavesNoBackups) {
  Prepare();
  InstallJournal journal;
  ASSERT_TRUE(Change(journal));
  journal.Commit();
  std::map<std::string, std::string> expected = before_;
  expected["dest/G/old.txt"] = "replaced";
  expected["dest/G/sub"] = "/";
  expected["dest/G/sub/new.txt"] = "added";
  expected["engadget.xml"] = "<new list/>";
  EXPECT_EQ(Now(), expected);
}

TEST_F(JournalTest, ListThatDidNotExistIsRemovedAgain) {
  Prepare();
  // Prepare has already taken before_ with the list in it, so the list must go from the disk and
  // from the expected state alike. Undoing then has to delete the list that the change wrote, not
  // restore one.
  fs::remove(list());
  before_.erase("engadget.xml");
  InstallJournal journal;
  ASSERT_TRUE(Change(journal));
  EXPECT_TRUE(fs::exists(list()));
  ASSERT_TRUE(journal.RollBack());
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, ASecondJournalCannotBegin) {
  InstallJournal first, second;
  ASSERT_TRUE(first.Begin(JournalPath(), Destination()));
  // Both journals use the same path, and the first is still open there.
  EXPECT_FALSE(second.Begin(JournalPath(), Destination()));
  first.Commit();
  EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
}  // namespace tovik

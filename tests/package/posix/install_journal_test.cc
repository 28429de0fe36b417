// The journal meets links, file modes and a killed process: things of POSIX
// (symbolic links without privileges, fork).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "package/install_journal.h"
#include "platform/replace_file.h"
#include "tests/package/extract_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::ArchiveBuilder;
using test::JournalTest;
using test::ProgramFolder;
using test::ReadBytes;
using test::WriteBytes;

// A replaced file took the default mode, so a file that its user had made
// read-only (or executable) lost it: it keeps its permission bits, with and
// without a journal, and a new file still gets the default.
TEST_F(JournalTest, AReplacedFileKeepsTheModeOfTheOldOne) {
  fs::create_directories(dest() / "G");
  const fs::perms readOnly = fs::perms(0444), runnable = fs::perms(0750);
  for (auto [name, mode] : {std::pair{"ro.txt", readOnly}, std::pair{"run.sh", runnable}}) {
    WriteBytes(dest() / "G" / name, "old");
    fs::permissions(dest() / "G" / name, mode, fs::perm_options::replace);
  }
  ASSERT_TRUE(Read(ArchiveBuilder()
                       .Folder("G")
                       .File("G\\ro.txt", "new")
                       .File("G\\run.sh", "new")
                       .File("G\\fresh.txt", "new")
                       .Build()));
  for (bool journaled : {false, true}) {
    SCOPED_TRACE(journaled ? "with a journal" : "without");
    if (journaled) {
      InstallJournal journal(disk_);
      ASSERT_TRUE(journal.Begin(JournalPath(), Destination()));
      ASSERT_TRUE(archive_.ExtractAll(disk_, Destination(), &journal, nullptr));
      EXPECT_TRUE(journal.Commit());
    } else {
      ASSERT_TRUE(archive_.ExtractAll(disk_, Destination()));
    }
    EXPECT_EQ(ReadBytes(dest() / "G" / "ro.txt"), "new");
    EXPECT_EQ(fs::status(dest() / "G" / "ro.txt").permissions(), readOnly);
    EXPECT_EQ(fs::status(dest() / "G" / "run.sh").permissions(), runnable);
    EXPECT_NE(fs::status(dest() / "G" / "fresh.txt").permissions() & fs::perms::owner_write,
              fs::perms::none);
    EXPECT_EQ(std::distance(fs::directory_iterator(dest() / "G"), fs::directory_iterator()), 3);
  }
}

TEST_F(JournalTest, AKilledChangeIsUndoneByTheNextRecover) {
  Prepare();
  // A child makes the changes and dies before it can commit or roll back.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* journal = new InstallJournal(disk_);
    bool changed = Change(*journal);
    _exit(changed ? 0 : 1);  // never destroyed: as after a kill
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(list()), "<new list/>");
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_TRUE(Recovered());
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, ListReachedThroughALinkGetsItsBytesBack) {
  Prepare();
  fs::rename(list(), temp_.path() / "real.xml");
  fs::create_symlink(temp_.path() / "real.xml", list());
  before_ = Now();
  InstallJournal journal(disk_);
  ASSERT_TRUE(journal.Begin(JournalPath(), Destination()));
  ASSERT_TRUE(journal.KeepList(ListPath()));
  ASSERT_TRUE(platform::ReplaceFileContents(ListPath(), "<new list/>"));
  ASSERT_TRUE(journal.RollBack());
  EXPECT_EQ(Now(), before_);
}

// Unlike the list, a record is never kept or written through a link or over
// a folder: the link could take it out of the host folder.
TEST_F(JournalTest, ARecordIsNotKeptThroughALinkOrOverAFolder) {
  Prepare();
  WriteBytes(outside() / "victim.xml", "victim");
  fs::create_directories(temp_.path() / "records");
  for (bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a folder");
    fs::remove_all(temp_.path() / "records" / "G.xml");
    if (link) {
      fs::create_symlink(outside() / "victim.xml", temp_.path() / "records" / "G.xml");
    } else {
      fs::create_directories(temp_.path() / "records" / "G.xml");
    }
    before_ = Now();
    InstallJournal journal(disk_);
    ASSERT_TRUE(journal.Begin(JournalPath(), Destination()));
    EXPECT_FALSE(journal.KeepRecord(RecordPath()));
    EXPECT_EQ(platform::LastFileProblem(),
              link ? platform::FileProblem::LinkInTheWay : platform::FileProblem::Other);
    ASSERT_TRUE(journal.RollBack());
    EXPECT_EQ(Now(), before_);
  }
}

}  // namespace
}  // namespace tovik

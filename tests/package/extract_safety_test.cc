// Extraction never leaves its destination through links found there, and an
// extraction that records its changes can be undone to the last byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "pack_test_util.h"
#include "package/install_journal.h"
#include "package/pack_archive.h"
#include "platform/replace_file.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

class ExtractSafetyTest : public ::testing::Test {
 protected:
  ExtractSafetyTest() {
    fs::create_directories(dest());
    fs::create_directories(outside());
  }
  bool Read(const std::string& bytes) {
    WriteBytes(temp_.native() / "archive.pack", bytes);
    archive_.SetPath(temp_.program() + "\\archive.pack");
    return archive_.ReadIndex();
  }
  fs::path dest() const { return temp_.native() / "dest"; }
  fs::path outside() const { return temp_.native() / "outside"; }
  std::string Destination() const { return temp_.program() + "\\dest"; }
  // Every item below a folder with its contents, for before/after comparisons.
  static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
      const fs::path& p = it->path();
      std::string key = fs::relative(p, folder).string();
      if (fs::is_symlink(it->symlink_status())) {
        items[key] = "-> " + fs::read_symlink(p).string();
      } else if (fs::is_directory(it->symlink_status())) {
        items[key] = "/";
      } else {
        items[key] = ReadBytes(p);
      }
    }
    return items;
  }

  TempFolder temp_;
  PackArchive archive_;
};

TEST_F(ExtractSafetyTest, ExtractionDoesNotWriteThroughALinkedFolder) {
  fs::create_directory_symlink(outside(), dest() / "G");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "evil").Build()));
  ExtractFailure failure;
  EXPECT_FALSE(archive_.ExtractAll(Destination(), nullptr, &failure));
  EXPECT_EQ(failure.problem, platform::FileProblem::LinkInTheWay);
  EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(ExtractSafetyTest, ExtractionDoesNotWriteThroughALinkedFolderDeeperDown) {
  fs::create_directories(dest() / "G");
  fs::create_directory_symlink(outside(), dest() / "G" / "sub");
  // No folder entry for the link: the walk to the file's folder meets it.
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\sub\\x.txt", "evil").Build()));
  std::string failure;
  EXPECT_FALSE(archive_.ExtractAll(Destination(), &failure));
  EXPECT_EQ(failure, "a link is in the way: G\\sub\\x.txt");
  EXPECT_TRUE(fs::is_empty(outside()));
}

TEST_F(ExtractSafetyTest, ExtractionDoesNotWriteThroughALinkedFile) {
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "dangling" : "to an existing file");
    fs::remove_all(dest() / "G");
    fs::remove_all(outside());
    fs::create_directories(outside());
    fs::create_directories(dest() / "G");
    fs::path target = outside() / "victim.txt";
    if (!dangling) WriteBytes(target, "mine");
    fs::create_symlink(target, dest() / "G" / "x.txt");
    ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "evil").Build()));
    ExtractFailure failure;
    EXPECT_FALSE(archive_.ExtractAll(Destination(), nullptr, &failure));
    EXPECT_EQ(failure.problem, platform::FileProblem::LinkInTheWay);
    EXPECT_EQ(fs::exists(target), !dangling);
    if (!dangling) {
      EXPECT_EQ(ReadBytes(target), "mine");
    }
    EXPECT_TRUE(fs::is_symlink(dest() / "G" / "x.txt"));
    EXPECT_EQ(Snapshot(dest() / "G").size(), 1u) << "no temporary file is left";
  }
}

TEST_F(ExtractSafetyTest, ExtractionLeavesAHardLinkedFileElsewhereAsItWas) {
  fs::create_directories(dest() / "G");
  WriteBytes(outside() / "victim.txt", "mine");
  fs::create_hard_link(outside() / "victim.txt", dest() / "G" / "x.txt");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "new").Build()));
  ASSERT_TRUE(archive_.ExtractAll(Destination()));
  EXPECT_EQ(ReadBytes(dest() / "G" / "x.txt"), "new");
  EXPECT_EQ(ReadBytes(outside() / "victim.txt"), "mine");
}

TEST_F(ExtractSafetyTest, TheDestinationItselfMayBeReachedThroughALink) {
  // The user's own choice of folder, not something found below it.
  fs::create_directory_symlink(dest(), temp_.native() / "via");
  ASSERT_TRUE(Read(ArchiveBuilder().Folder("G").File("G\\x.txt", "1").Build()));
  ASSERT_TRUE(archive_.ExtractAll(temp_.program() + "\\via"));
  EXPECT_EQ(ReadBytes(dest() / "G" / "x.txt"), "1");
}

// --- The journal ------------------------------------------------------------

class JournalTest : public ExtractSafetyTest {
 protected:
  std::string JournalPath() const { return temp_.program() + "\\journal"; }
  fs::path journal() const { return temp_.native() / "journal"; }
  std::string ListPath() const { return temp_.program() + "\\engadget.xml"; }
  fs::path list() const { return temp_.native() / "engadget.xml"; }

  // An add-on folder with a replaced file, a file of the user's own, and a
  // list; the archive replaces one file, adds another and a folder.
  void Prepare() {
    fs::create_directories(dest() / "G");
    WriteBytes(dest() / "G" / "old.txt", "old");
    WriteBytes(dest() / "G" / "settings.ini", "user");
    WriteBytes(list(), "<list/>");
    ASSERT_TRUE(Read(ArchiveBuilder()
                         .Folder("G")
                         .File("G\\old.txt", "replaced")
                         .Folder("G\\sub")
                         .File("G\\sub\\new.txt", "added")
                         .Build()));
    before_ = Now();
  }
  // Runs the whole change; false when it failed.
  bool Change(InstallJournal& journal) {
    if (!journal.Begin(JournalPath(), Destination())) return false;
    if (!journal.KeepList(ListPath())) return false;
    // As the list's own writer does: a new file renamed over the old one.
    if (!platform::ReplaceFileContents(ListPath(), "<new list/>")) return false;
    return archive_.ExtractAll(Destination(), &journal, nullptr);
  }
  std::map<std::string, std::string> Now() const {
    auto now = Snapshot(temp_.native());
    now.erase("archive.pack");
    return now;
  }

  std::map<std::string, std::string> before_;
};

TEST_F(JournalTest, RollBackPutsEveryFileAndTheListBack) {
  Prepare();
  {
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

TEST_F(JournalTest, AKilledChangeIsUndoneByTheNextRecover) {
  Prepare();
  // A child makes the changes and dies before it can commit or roll back.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* journal = new InstallJournal;
    bool changed = Change(*journal);
    _exit(changed ? 0 : 1);  // never destroyed: as after a kill
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(list()), "<new list/>");
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_TRUE(InstallJournal::Recover(JournalPath()));
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, ListThatDidNotExistIsRemovedAgain) {
  Prepare();
  fs::remove(list());
  before_.erase("engadget.xml");
  InstallJournal journal;
  ASSERT_TRUE(Change(journal));
  EXPECT_TRUE(fs::exists(list()));
  ASSERT_TRUE(journal.RollBack());
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, ListReachedThroughALinkGetsItsBytesBack) {
  Prepare();
  fs::rename(list(), temp_.native() / "real.xml");
  fs::create_symlink(temp_.native() / "real.xml", list());
  before_ = Now();
  InstallJournal journal;
  ASSERT_TRUE(journal.Begin(JournalPath(), Destination()));
  ASSERT_TRUE(journal.KeepList(ListPath()));
  ASSERT_TRUE(platform::ReplaceFileContents(ListPath(), "<new list/>"));
  ASSERT_TRUE(journal.RollBack());
  EXPECT_EQ(Now(), before_);
}

TEST_F(JournalTest, ASecondJournalCannotBegin) {
  InstallJournal first, second;
  ASSERT_TRUE(first.Begin(JournalPath(), Destination()));
  EXPECT_FALSE(second.Begin(JournalPath(), Destination()));
  first.Commit();
  EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
}  // namespace tovik

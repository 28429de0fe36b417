// A journal left on the disk is acted on only when it proves to be ours: a
// table of hostile journals, each set aside untouched, and our own journals,
// cut anywhere, never refused. (Links, FIFOs, modes and owners: posix/.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "package/install_journal.h"
#include "tests/package/journal_fixture.h"
#include "tests/support/failing_disk.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::JournalTrustTest;
using test::ReadBytes;
using test::WriteBytes;
using Result = JournalRecovery::Result;

struct Hostile {
  const char* name;
  JournalFault fault;
};

// Each hostile journal names a victim outside the add-on folder, or our own
// names in a way no installation writes them.
TEST_F(JournalTrustTest, EveryHostileJournalIsSetAsideAndNothingElseChanges) {
  Prepare();
  WriteBytes(outside() / "secret.txt", "secret");
  WriteBytes(outside() / "attacker.txt", "attacker's key");
  const std::string dest = Destination();
  const std::string list = ListPath();
  const std::string backup = test::ProgramFolder(temp_.path()) + "\\.engadget.xml.~tovik.old";
  const std::string record = RecordPath();
  const std::string recordBackup = RecordFolder() + "\\.G.xml.~tovik.old";
  std::vector<std::pair<Hostile, std::string>> table = {
      {{"root outside", JournalFault::Outside},
       Bytes().Record('R', {test::ProgramFolder(outside())}).Record('N', {"secret.txt", ""}).str()},
      {{"root that climbs out", JournalFault::Outside},
       Bytes().Record('R', {dest + "\\..\\outside"}).Record('N', {"secret.txt", ""}).str()},
      {{"root with a second backslash", JournalFault::Outside},
       Bytes().Record('R', {dest + "\\"}).Record('N', {"G\\old.txt", ""}).str()},
      {{"list outside", JournalFault::Outside},
       Ours().Record('L', {Outside("secret.txt"), "", "none"}).str()},
      {{"list backup outside", JournalFault::Outside},
       Ours().Record('L', {list, Outside("attacker.txt"), "copy"}).str()},
      {{"list backup of a missing list", JournalFault::Outside},
       Ours().Record('L', {list, backup, "none"}).str()},
      {{"record outside", JournalFault::Outside},
       Ours().Record('I', {Outside("secret.txt"), "", "none"}).str()},
      {{"record of another add-on", JournalFault::Outside},
       Ours().Record('I', {RecordFolder() + "\\H.xml", "", "none"}).str()},
      {{"record named as the list", JournalFault::Outside},
       Ours().Record('I', {list, backup, "link"}).str()},
      {{"record backup outside", JournalFault::Outside},
       Ours().Record('I', {record, Outside("attacker.txt"), "copy"}).str()},
      {{"record backup of a missing record", JournalFault::Outside},
       Ours().Record('I', {record, recordBackup, "none"}).str()},
      {{"records' folder outside", JournalFault::Outside},
       Ours().Record('M', {test::ProgramFolder(outside())}).str()},
      {{"records' folder named as the list", JournalFault::Outside},
       Ours().Record('M', {list}).str()},
      {{"records' folder with a field too many", JournalFault::Unreadable},
       Ours().Record('M', {RecordFolder(), RecordFolder()}).str()},
      {{"unknown way of keeping the list", JournalFault::Unreadable},
       Ours().Record('L', {list, backup, "move"}).str()},
      {{"name that climbs out", JournalFault::Outside},
       Ours().Record('N', {"..\\outside\\secret.txt", ""}).str()},
      {{"absolute name", JournalFault::Outside},
       Ours().Record('N', {Outside("secret.txt"), ""}).str()},
      {{"name with a drive", JournalFault::Outside},
       Ours().Record('N', {"C:\\secret.txt", ""}).str()},
      {{"name with an empty component", JournalFault::Outside},
       Ours().Record('N', {"G\\\\old.txt", ""}).str()},
      {{"name with a zero byte", JournalFault::Outside},
       Ours().Record('N', {std::string("G\\old.txt\0x", 11), ""}).str()},
      {{"folder that climbs out", JournalFault::Outside},
       Ours().Record('D', {"..\\outside"}).str()},
      {{"temporary name not ours", JournalFault::Outside},
       Ours().Record('N', {"G\\new.txt", "..\\outside\\secret.txt"}).str()},
      {{"temporary name of another suffix", JournalFault::Outside},
       Ours().Record('F', {"G\\old.txt", "G\\.~tovik-1.old", "G\\.~tovik-2.old"}).str()},
      {{"backup in another folder", JournalFault::Outside},
       Ours().Record('F', {"G\\old.txt", "G\\.~tovik-1.new", ".~tovik-2.old"}).str()},
      {{"backup named as the user's file", JournalFault::Outside},
       Ours().Record('F', {"G\\old.txt", "G\\.~tovik-1.new", "G\\settings.ini"}).str()},
      {{"spare number with a leading zero", JournalFault::Outside},
       Ours().Record('F', {"G\\old.txt", "G\\.~tovik-01.new", "G\\.~tovik-2.old"}).str()},
      {{"spare number of eleven digits", JournalFault::Outside},
       Ours().Record('F', {"G\\old.txt", "G\\.~tovik-12345678901.new", "G\\.~tovik-2.old"}).str()},
      {{"removal whose backup is the user's file", JournalFault::Outside},
       Ours().Record('X', {"G\\old.txt", "G\\settings.ini"}).str()},
      {{"removal that climbs out", JournalFault::Outside},
       Ours().Record('X', {"..\\outside\\secret.txt", "..\\outside\\.~tovik-1.old"}).str()},
      {{"removal with a field too few", JournalFault::Unreadable},
       Ours().Record('X', {"G\\old.txt"}).str()},
      {{"batch of new files with one that climbs out", JournalFault::Outside},
       Ours().Record('B', {std::string("G\\new.txt\0..\\outside\\secret.txt", 31)}).str()},
      {{"batch with an empty name", JournalFault::Outside},
       Ours().Record('B', {std::string("G\\new.txt\0", 10)}).str()},
      {{"empty batch", JournalFault::Unreadable}, Ours().Record('B', {""}).str()},
      {{"emptied folder that climbs out", JournalFault::Outside},
       Ours().Record('E', {"..\\outside"}).str()},
      {{"record of an unknown type", JournalFault::Unreadable}, Ours().Record('Z', {}).str()},
      {{"record with a field too many", JournalFault::Unreadable},
       Ours().Record('D', {"G\\sub", "G\\sub"}).str()},
      {{"record with a field too few", JournalFault::Unreadable},
       Ours().Record('F', {"G\\old.txt", "G\\.~tovik-1.new"}).str()},
      {{"second root", JournalFault::Unreadable}, Ours().Record('R', {dest}).str()},
      {{"record after the done mark", JournalFault::Unreadable},
       Ours().Record('C', {}).Record('N', {"G\\old.txt", ""}).str()},
      {{"first record not the root", JournalFault::Unreadable},
       Bytes().Record('N', {"G\\old.txt", ""}).str()},
      {{"field longer than any path", JournalFault::Unreadable}, Ours().Raw("D999999999:").str()},
      {{"length without a colon", JournalFault::Unreadable}, Ours().Raw("D12x\n").str()},
      {{"zero bytes after the root", JournalFault::Unreadable},
       Ours().Raw(std::string(64, '\0')).str()},
      {{"garbage", JournalFault::Unreadable},
       "\x7f"
       "ELF\x02\x01\x01 not a journal at all\n"},
      {{"another magic", JournalFault::Unreadable}, "TOVIK-JOURNAL 2\nR1:x\n"},
  };
  for (const auto& [hostile, bytes] : table) {
    SCOPED_TRACE(hostile.name);
    fs::remove_all(temp_.path() / "journal.refused");
    WriteJournal(bytes);
    ExpectSetAside(hostile.fault);
    EXPECT_EQ(ReadBytes(temp_.path() / "journal.refused"), bytes);
  }
  EXPECT_EQ(ReadBytes(outside() / "secret.txt"), "secret");
}

// A journal that another add-on's installer left, killed after it wrote its
// record, was set aside by this add-on's installer instead of undone,
// leaving that add-on half installed. The host's scope takes any add-on's
// record in the records' folder, and nothing else there.
TEST_F(JournalTrustTest, AnotherAddOnsJournalWithItsRecordWasSetAsideNotUndone) {
  Prepare();
  const fs::path records = temp_.path() / ".tovik-installed";
  fs::create_directories(records);
  JournalScope scope = Scope();
  scope.recordFolder = test::ProgramFolder(temp_.path()) + "\\.tovik-installed";
  scope.anyRecord = true;
  const std::string other = scope.recordFolder + "\\gadget-Other.xml";
  WriteBytes(records / "gadget-Other.xml", "<new record/>");
  WriteJournal(Ours().Record('I', {other, "", "none"}).str());
  JournalRecovery recovery =
      InstallJournal::Recover(disk_, JournalPath(), scope, "journal.refused");
  EXPECT_EQ(recovery.result, Result::Undone);
  EXPECT_FALSE(fs::exists(records / "gadget-Other.xml"));

  for (const char* name : {"notes.txt", "gadget-.xml", "gadget-a\\b.xml", "Other.xml"}) {
    SCOPED_TRACE(name);
    WriteJournal(Ours().Record('I', {scope.recordFolder + "\\" + name, "", "none"}).str());
    recovery = InstallJournal::Recover(disk_, JournalPath(), scope, "journal.refused");
    EXPECT_EQ(recovery.result, Result::SetAside);
    EXPECT_EQ(recovery.fault, JournalFault::Outside);
    fs::remove_all(temp_.path() / "journal.refused");
  }
}

TEST_F(JournalTrustTest, AFolderAtTheJournalsNameIsSetAside) {
  Prepare();
  fs::create_directories(journal() / "inside");
  WriteBytes(journal() / "inside" / "x", "x");
  ExpectSetAside(JournalFault::NotAFile);
  EXPECT_EQ(ReadBytes(temp_.path() / "journal.refused" / "inside" / "x"), "x");
}

// Our own journal of a change, cut at every byte as a kill may cut it, is
// never refused, and the whole one undoes the change to the last byte.
TEST_F(JournalTrustTest, OurJournalCutAnywhereIsNeverRefused) {
  Prepare();
  std::string ours;
  {
    InstallJournal change(disk_);
    ASSERT_TRUE(Change(change));
    ours = ReadBytes(journal());
    // The journal undoes the change as it goes.
  }
  ASSERT_EQ(Now(), before_);
  ASSERT_NE(ours.find("\nB"), std::string::npos) << "the two new files are announced together";
  for (size_t cut = 0; cut <= ours.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WriteJournal(ours.substr(0, cut));
    JournalRecovery recovery = Recover(disk_);
    EXPECT_EQ(recovery.result, Result::Undone);
    EXPECT_FALSE(fs::exists(journal()));
  }
  EXPECT_EQ(Now(), before_);
}

// Several pieces, undone from the last to the first: a journal of more
// records than one piece holds undoes every one.
TEST_F(JournalTrustTest, AJournalOfManyPiecesIsUndoneWhole) {
  fs::create_directories(dest() / "G");
  const auto before = Now();
  Bytes bytes = Ours();
  for (int i = 0; i < 4500; ++i) {
    std::string name = "G\\f";
    name += std::to_string(i);
    WriteBytes(dest() / "G" / name.substr(2), "x");
    bytes.Record('N', {name, ""});
  }
  WriteJournal(bytes.str());
  JournalRecovery recovery = Recover(disk_);
  EXPECT_EQ(recovery.result, Result::Undone);
  EXPECT_EQ(Now(), before);
}

// A journal that cannot be renamed aside stays, and nothing else changes.
TEST_F(JournalTrustTest, AJournalThatCannotBeSetAsideStaysAndSaysWhy) {
  Prepare();
  WriteJournal(Bytes().Record('R', {test::ProgramFolder(outside())}).str());
  const auto before = Now();
  test::FailingDisk failing("Rename", 1, platform::FileProblem::AccessDenied);
  JournalRecovery recovery = Recover(failing);
  EXPECT_EQ(recovery.result, Result::NotSetAside);
  EXPECT_EQ(recovery.fault, JournalFault::Outside);
  EXPECT_EQ(recovery.problem, platform::FileProblem::AccessDenied);
  EXPECT_EQ(recovery.file, JournalPath());
  EXPECT_EQ(Now(), before);
}

// A second refused journal never takes the name of the first.
TEST_F(JournalTrustTest, ASecondRefusedJournalGetsANameOfItsOwn) {
  Prepare();
  WriteBytes(temp_.path() / "journal.refused", "the first");
  WriteJournal("garbage");
  JournalRecovery recovery = Recover(disk_);
  EXPECT_EQ(recovery.result, Result::SetAside);
  EXPECT_EQ(recovery.setAsideAs, test::ProgramFolder(temp_.path()) + "\\journal.refused-2");
  EXPECT_EQ(ReadBytes(temp_.path() / "journal.refused"), "the first");
  EXPECT_EQ(ReadBytes(temp_.path() / "journal.refused-2"), "garbage");
}

// An undoing step that fails names its item and cause; the journal stays
// for the next run, which undoes the rest.
TEST_F(JournalTrustTest, AnUndoingThatFailsNamesTheFile) {
  Prepare();
  // The renames of the change; the next one is the first of its undoing,
  // which puts the last file that the change removed back.
  int renames = 0;
  {
    test::FailingDisk counting;
    InstallJournal change(counting);
    ASSERT_TRUE(Change(change, counting));
    for (const std::string& name : counting.names()) renames += name == "Rename" ? 1 : 0;
  }
  {
    test::FailingDisk failing("Rename", renames + 1, platform::FileProblem::AccessDenied);
    InstallJournal change(failing);
    ASSERT_TRUE(Change(change, failing));
    EXPECT_FALSE(change.RollBack());
  }
  ASSERT_TRUE(fs::exists(journal()));
  test::FailingDisk failing("Rename", 1, platform::FileProblem::AccessDenied);
  JournalRecovery recovery = Recover(failing);
  ASSERT_NE(failing.failed(), 0);
  EXPECT_EQ(recovery.result, Result::NotUndone);
  EXPECT_EQ(recovery.problem, platform::FileProblem::AccessDenied);
  EXPECT_EQ(recovery.file, Destination() + "\\G\\gone\\f.txt");
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_EQ(Recover(disk_).result, Result::Undone);
  EXPECT_EQ(Now(), before_);
}

}  // namespace
}  // namespace tovik

// The fixtures of the extraction and journal tests: a destination and a
// folder outside it, in a temporary folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "package/install_journal.h"
#include "package/pack_archive.h"
#include "platform/replace_file.h"
#include "tests/package/pack_test_util.h"
#include "tests/support/test_folder.h"

namespace tovik::test {

namespace fs = std::filesystem;

class ExtractSafetyTest : public ::testing::Test {
 protected:
  ExtractSafetyTest() {
    fs::create_directories(dest());
    fs::create_directories(outside());
  }
  bool Read(const std::string& bytes) {
    WriteBytes(temp_.path() / "archive.pack", bytes);
    archive_.SetPath(ProgramFolder(temp_.path()) + "\\archive.pack");
    return archive_.ReadIndex();
  }
  fs::path dest() const { return temp_.path() / "dest"; }
  fs::path outside() const { return temp_.path() / "outside"; }
  std::string Destination() const { return ProgramFolder(temp_.path()) + "\\dest"; }
  // Every item below a folder with its contents, for before/after comparisons.
  static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> items;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
      const fs::path& p = it->path();
      // Slashes on every platform, so that expected trees are written once.
      std::string key = fs::relative(p, folder).generic_string();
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

  TestFolder temp_{"package"};  // the same in a death test's child
  PackArchive archive_;
  platform::RealDisk disk_;
};

class JournalTest : public ExtractSafetyTest {
 protected:
  std::string JournalPath() const { return ProgramFolder(temp_.path()) + "\\journal"; }
  fs::path journal() const { return temp_.path() / "journal"; }
  std::string ListPath() const { return ProgramFolder(temp_.path()) + "\\engadget.xml"; }
  fs::path list() const { return temp_.path() / "engadget.xml"; }

  // An add-on folder with a replaced file, a file of the user's own, two
  // files that an upgrade drops (one in a folder that goes with it), and a
  // list, and with olderRecord_ the record of an earlier installation; the
  // archive replaces one file, and adds a folder with two new files in it,
  // which the journal announces together.
  void Prepare() {
    if (olderRecord_) {
      fs::create_directories(temp_.path() / "records");
      WriteBytes(temp_.path() / "records" / "G.xml", "<old record/>");
    }
    fs::create_directories(dest() / "G");
    WriteBytes(dest() / "G" / "old.txt", "old");
    WriteBytes(dest() / "G" / "settings.ini", "user");
    WriteBytes(dest() / "G" / "dropped.txt", "dropped");
    fs::create_directories(dest() / "G" / "gone");
    WriteBytes(dest() / "G" / "gone" / "f.txt", "dropped too");
    WriteBytes(list(), "<list/>");
    ASSERT_TRUE(Read(ArchiveBuilder()
                         .Folder("G")
                         .File("G\\old.txt", "replaced")
                         .Folder("G\\sub")
                         .File("G\\sub\\new.txt", "added")
                         .File("G\\sub\\new2.txt", "added too")
                         .Build()));
    before_ = Now();
  }
  // Runs the whole change through disk, the journal's own; false when it
  // failed.
  bool Change(InstallJournal& journal, platform::Disk& disk) {
    if (!journal.Begin(JournalPath(), Destination())) return false;
    if (!journal.KeepList(ListPath())) return false;
    // As the list's own writer does: a new file renamed over the old one.
    if (!platform::ReplaceFileContents(disk, ListPath(), "<new list/>")) return false;
    if (!archive_.ExtractAll(disk, Destination(), &journal, nullptr)) return false;
    // As an upgrade drops files: each leaves its name for a backup, and the
    // folder that this empties goes once the change is kept.
    {
      platform::FolderTree tree;
      if (!disk.OpenTree(tree, Destination())) return false;
      for (const char* name : {"G\\dropped.txt", "G\\gone\\f.txt"}) {
        std::string backup = journal.SpareName(tree, name, "old");
        journal.NoteFileRemoved(name, backup);
        if (!disk.Rename(tree, name, backup, false)) return false;
      }
      journal.NoteFolderRemovedWhenEmpty("G\\gone");
    }
    // As the installer leaves its record: outside the destination, in a
    // folder made when missing, the older record kept.
    platform::ItemInfo info;
    if (!disk.GetItemInfo(RecordFolder(), &info)) {
      journal.NoteRecordFolderAdded(RecordFolder());
      if (!disk.CreateFolder(RecordFolder())) return false;
    }
    if (!journal.KeepRecord(RecordPath())) return false;
    return platform::ReplaceFileContents(disk, RecordPath(), "<new record/>");
  }
  bool Change(InstallJournal& journal) { return Change(journal, disk_); }
  // The installation's record, outside the destination, and its folder.
  std::string RecordFolder() const { return ProgramFolder(temp_.path()) + "\\records"; }
  std::string RecordPath() const { return RecordFolder() + "\\G.xml"; }
  // What this fixture's journal may name: the destination, the list and the
  // record.
  JournalScope Scope() const { return {{Destination()}, ListPath(), RecordPath(), RecordFolder()}; }
  JournalRecovery Recover(platform::Disk& disk) {
    return InstallJournal::Recover(disk, JournalPath(), Scope(), "journal.refused");
  }
  // True when the journal left was dealt with: finished, undone or none.
  bool Recovered() {
    JournalRecovery::Result result = Recover(disk_).result;
    return result == JournalRecovery::Result::Finished ||
           result == JournalRecovery::Result::Undone || result == JournalRecovery::Result::None;
  }
  std::map<std::string, std::string> Now() const {
    auto now = Snapshot(temp_.path());
    now.erase("archive.pack");
    return now;
  }

  // What a committed change leaves.
  std::map<std::string, std::string> Committed() const {
    std::map<std::string, std::string> expected = before_;
    expected["dest/G/old.txt"] = "replaced";
    expected.erase("dest/G/dropped.txt");
    expected.erase("dest/G/gone");
    expected.erase("dest/G/gone/f.txt");
    expected["dest/G/sub"] = "/";
    expected["dest/G/sub/new.txt"] = "added";
    expected["dest/G/sub/new2.txt"] = "added too";
    expected["engadget.xml"] = "<new list/>";
    expected["records"] = "/";
    expected["records/G.xml"] = "<new record/>";
    return expected;
  }

  std::map<std::string, std::string> before_;
  bool olderRecord_ = false;
};

}  // namespace tovik::test

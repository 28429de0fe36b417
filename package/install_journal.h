// The record of one installation's changes, kept in a small file beside them
// until the installation is done, so that a failed or killed installation
// can be undone: every replaced file stays under a backup name, every added
// file and folder is known, and the list's old bytes are kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/file.h"
#include "platform/folder_tree.h"

namespace tovik {

class InstallObserver;

// What the journal of one host may name: the add-on folders it may change
// (program paths, compared exactly), the host's list, the record of an
// add-on's installation and the folder of the records. A journal that names
// anything else was not written by an installation into this host. Empty
// record paths allow no record.
struct JournalScope {
  std::vector<std::string> roots;
  std::string listPath;
  std::string recordPath;
  std::string recordFolder;
  // Besides recordPath, every record that an installation of any add-on
  // writes in recordFolder (IsRecordName): the journal found at start-up may
  // be another add-on's, killed after it wrote its record, and is undone.
  bool anyRecord = false;
};

// Why a journal found on the disk was not acted on.
enum class JournalFault {
  None,
  Link,            // a link stands at its name
  NotAFile,        // a folder, a FIFO, a device
  OtherOwner,      // another user owns it
  OthersMayWrite,  // another user may change it
  SeveralNames,    // it has a second name (a hard link) somewhere
  TooLarge,        // larger than any installation writes
  Unreadable,      // its bytes are not a journal
  Outside,         // it names a folder or file that is not this host's own
};

// What the recovery of a journal left by an earlier installer found and did.
struct JournalRecovery {
  enum class Result {
    None,         // there was no journal
    Finished,     // one marked done lost its backups
    Undone,       // an unfinished installation was undone
    NotUndone,    // an undoing (or finishing) step failed: the journal stays
    SetAside,     // not ours: renamed to setAsideAs, nothing else touched
    NotSetAside,  // not ours, and it could not be renamed: it stays
  };
  Result result = Result::None;
  JournalFault fault = JournalFault::None;
  std::string setAsideAs;
  // What a failed step concerned (for NotSetAside the journal) and why.
  std::string file;
  platform::FileProblem problem = platform::FileProblem::Other;
};

class InstallJournal {
 public:
  // Every change and the journal itself go through disk.
  explicit InstallJournal(platform::Disk& disk) : disk_(disk) {}
  ~InstallJournal();
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // Starts a journal in the new file at path for changes below root (both
  // program paths). False when the file cannot be made (one exists, or the
  // folder is not writable); nothing has changed then, and
  // platform::LastFileProblem() tells why.
  [[nodiscard]] bool Begin(const std::string& path, const std::string& root);

  // Each Note comes before the change it names, so that a kill right after it
  // finds the change announced. They throw platform::FileError when the
  // journal cannot be written.

  // The root itself is about to be created.
  void NoteRootCreated();
  // Keeps the list file at listPath as it is now, under a backup name beside
  // it, before the list is rewritten. Returns false when it cannot be kept.
  [[nodiscard]] bool KeepList(const std::string& listPath);
  // The folder of the records (a program path, outside the root) is about to
  // be created.
  void NoteRecordFolderAdded(const std::string& folder);
  // Keeps the record at recordPath as it is now (or that there is none),
  // under a backup name beside it, before it is written anew. Returns false
  // when it cannot be kept. The record lies outside the root, so its writer
  // makes it durable itself before Commit.
  [[nodiscard]] bool KeepRecord(const std::string& recordPath);
  // A folder (name relative to the root) is about to be created.
  void NoteFolderAdded(const std::string& name);
  // A new file name is about to be written through the temporary file temp.
  void NoteFileAdded(const std::string& name, const std::string& temp);
  // New files are about to be written at each of names, where nothing
  // stands now: one record for all of them, which the journal takes in
  // place of one for each. The names together, a byte apart, fit
  // LargestBatch().
  void NoteFilesAdded(const std::vector<std::string>& names);
  // The bytes that the names of one NoteFilesAdded may take, a byte
  // between each two included: no field of the journal is longer than a
  // path.
  static size_t LargestBatch();
  // An existing file name is about to be replaced: its old file moves to
  // backup, and temp, written first, takes its name.
  void NoteFileReplaced(const std::string& name, const std::string& temp,
                        const std::string& backup);
  // An existing file name is about to leave its name for backup (a spare
  // name in its folder), where it stays until Commit removes it; undone, it
  // takes its name back.
  void NoteFileRemoved(const std::string& name, const std::string& backup);
  // The folder name is to go once the installation is kept, if it is empty
  // then: Commit (or the recovery of a journal marked done) removes it after
  // the backups, in the order noted, and leaves one that holds anything.
  // Nothing is done to it before, so there is nothing to undo.
  void NoteFolderRemovedWhenEmpty(const std::string& name);
  // A name in name's folder, not in use and never handed out before, for a
  // temporary or backup file of ours (suffix "new" or "old").
  std::string SpareName(platform::FolderTree& tree, const std::string& name,
                        std::string_view suffix);

  // Keeps every change: makes everything below the root durable, marks the
  // journal done, then the backups go, then the journal. Throws
  // platform::FileError when the changes cannot be made durable or the
  // journal cannot be marked done; the journal is then still active. Once
  // marked, the changes are kept either way; false tells that a backup or
  // the journal could not be removed and stays for Recover, which finishes
  // what is left.
  bool Commit();
  // Undoes every change in reverse order and removes the journal. False when
  // something could not be put back; the journal then stays for the next run.
  [[nodiscard]] bool RollBack();
  [[nodiscard]] bool active() const { return file_.IsOpen(); }

  // Who is told of each step of an undoing, and of what the extraction that
  // keeps this journal puts in place; none when null.
  void SetObserver(InstallObserver* observer) { observer_ = observer; }
  [[nodiscard]] InstallObserver* observer() const { return observer_; }

  // Finishes or undoes the journal that a killed installation left at path:
  // one that was marked done loses its backups, any other is undone, each
  // undoing step told to observer (when not null). Only a journal that
  // proves to be ours is acted on: a regular file (not reached through a
  // link) of the user's own that no one else may change, with one name, no
  // larger than kLargestJournal, whose records are whole and name only what
  // scope allows and the spare names that an installation makes. Any other
  // is renamed to setAsideName in its folder (or that name with "-2" to "-9"
  // after it, never over an item), and nothing else is touched.
  [[nodiscard]] static JournalRecovery Recover(platform::Disk& disk, const std::string& path,
                                               const JournalScope& scope,
                                               const std::string& setAsideName,
                                               InstallObserver* observer = nullptr);

  // No installation writes a larger journal. Each record but the first few
  // comes from one entry of the archive, whose offsets are 32 bits, so an
  // archive holds less than 4 GiB; an entry takes 48 bytes and its name
  // there, and its record at most three names of that length (its own and
  // two spare names in its folder, each at most 22 bytes longer) and 35
  // bytes of lengths and marks: less than three times the entry. An upgrade
  // or a removal adds a record for each file and folder of the previous
  // installation, which came from an archive of its own: two names at most,
  // less than twice its entry. The root, the list, the record, their backups
  // and the records' folder add at most six paths of at most 32767 bytes
  // each, well inside the last MiB. A journal over the bound is refused
  // before a byte of it is read.
  static constexpr uint64_t kLargestJournal = 5 * (uint64_t{1} << 32) + (uint64_t{1} << 20);

 private:
  struct Record {
    char type = 0;
    std::vector<std::string> fields;
  };
  class Reader;
  void Append(char type, std::vector<std::string> fields);
  // Keeps the file at path under a backup name beside it, in a record of
  // type (the list's or the installation record's).
  [[nodiscard]] bool KeepFile(char type, const std::string& path);
  // Closes the journal's file, ignoring a failure: it is closed all the same.
  void CloseQuietly();
  // The first step of an undoing that failed: its item and why.
  struct Failure {
    std::string path;
    platform::FileProblem problem = platform::FileProblem::Other;
  };
  [[nodiscard]] static bool Undo(platform::Disk& disk, const std::vector<Record>& records,
                                 InstallObserver* observer, Failure* failure = nullptr);
  [[nodiscard]] static bool DropBackups(platform::Disk& disk, const std::vector<Record>& records);
  // Removes the folders noted to go when empty, once the backups in them are
  // gone. False when one could not be looked at or removed for another
  // reason than what it holds: the journal then stays for Recover.
  [[nodiscard]] static bool RemoveEmptiedFolders(platform::Disk& disk, const std::vector<Record>& records);

  platform::Disk& disk_;
  std::string path_;
  platform::File file_;
  std::vector<Record> records_;
  unsigned spare_ = 0;
  InstallObserver* observer_ = nullptr;
};

}  // namespace tovik

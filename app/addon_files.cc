/*
 * Inspects the files of an installed add-on and moves those that a plan gives up out of the way.
 * LookForRecord and LookAtFiles leave the files as they are; CarryOutRemovals is the step that
 * changes the disk, and it renames rather than deletes. Files are opened and renamed through a
 * FolderTree by names relative to its root, and the tree then tells why a step failed. LookAtFiles
 * and CarryOutRemovals stop at the first failure and leave its path and problem in PlanFailure.
 */
#include "app/addon_files.h"

#include <cstdint>

#include "platform/crc32.h"
#include "platform/folder_tree.h"

namespace tovik {

namespace {

using Kind = platform::FolderTree::Kind;

// The size and CRC-32 of the file open on file, read to its end; false when
// it could not be read whole.
bool Checksum(platform::Disk& disk, platform::File& file, uint64_t size, FoundFile* found) {
  // Reading in pieces keeps memory use independent of the file's size: 150000 bytes may come as
  // 65536, 65536 and 18928, and the read that returns 0 ends the loop.
  std::vector<char> buffer(64 * 1024);
  uint64_t total = 0;
  uint32_t crc = 0;
  for (;;) {
    size_t got = disk.Read(file, buffer.data(), buffer.size());
    if (got == 0) break;
    // The sum so far goes in as the starting value, so the result covers all pieces as one run of
    // bytes.
    crc = platform::Crc32(buffer.data(), got, crc);
    total += got;
  }
  // A file that grew or shrank while it was read is not the one looked at.
  if (total != size) return false;
  found->size = total;
  found->crc32 = crc;
  return true;
}

void CloseQuietly(platform::Disk& disk, platform::File& file) {
  try {
    disk.Close(file);
  } catch (const platform::FileError&) {
    // A file that was only read loses nothing when its close fails.
  }
}

// Failed leaves the switch and becomes "unreadable"; LookForRecord puts the exact problem into the
// event's reason.
const char* LookupWord(RecordLookup lookup) {
  switch (lookup) {
    case RecordLookup::Found:
      return "found";
    case RecordLookup::Missing:
      return "missing";
    case RecordLookup::Refused:
      return "refused";
    case RecordLookup::Failed:
      break;
  }
  return "unreadable";
}

}  // namespace

RecordLookup LookForRecord(platform::Disk& disk, const std::string& hostFolder, AddonKind kind,
                           const std::string& dirname, InstallLog& log, InstallRecord* record,
                           platform::FileProblem* problem) {
  std::string why;
  *problem = platform::FileProblem::Other;
  RecordLookup lookup = LoadInstallRecord(disk, hostFolder, kind, dirname, record, &why, problem);
  if (lookup == RecordLookup::Failed) why = ProblemWord(*problem);
  const bool found = lookup == RecordLookup::Found;
  // The version is passed only for a record that was Found and has one; otherwise the null pointer
  // keeps the field out of the event.
  log.Record(PreviousRecordEvent(hostFolder + RecordName(kind, dirname), LookupWord(lookup), why,
                                 found && record->version ? &*record->version : nullptr));
  return lookup;
}

bool LookAtFiles(platform::Disk& disk, const std::string& folder,
                 const std::vector<std::string>& names, std::vector<FoundFile>* found,
                 PlanFailure* failure) {
  // One fresh entry per name, at the same index; whatever the caller had in found is dropped.
  found->assign(names.size(), FoundFile{});
  platform::FolderTree tree;
  if (!disk.OpenTree(tree, folder)) {
    // Only a folder that does not exist answers the question; any other problem leaves the state
    // of its files unknown.
    if (tree.problem() != platform::FileProblem::NotFound) {
      *failure = {folder, tree.problem()};
      return false;
    }
    for (FoundFile& f : *found) f.kind = FoundFile::Kind::Missing;
    return true;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    FoundFile& now = (*found)[i];
    platform::File file;
    platform::FolderTree::Standing standing;
    if (!disk.OpenAsIs(tree, names[i], file, &standing)) {
      // A folder on the way that is missing: so is the file. A link on the
      // way is something else than the installation's file.
      switch (tree.problem()) {
        case platform::FileProblem::NotFound:
          now.kind = FoundFile::Kind::Missing;
          continue;
        case platform::FileProblem::LinkInTheWay:
          now.kind = FoundFile::Kind::Other;
          continue;
        case platform::FileProblem::AccessDenied:
          // The entry stays as assign made it, and the remaining names are still looked at.
          continue;
        default:
          *failure = {tree.PathOf(names[i]), tree.problem()};
          return false;
      }
    }
    switch (standing.kind) {
      case Kind::Missing:
        now.kind = FoundFile::Kind::Missing;
        break;
      case Kind::File: {
        bool whole = false;
        // Stands for the case where Checksum returns false without an exception, because the byte
        // count differs from standing.size; a FileError replaces it.
        platform::FileProblem problem = platform::FileProblem::IoError;
        try {
          whole = Checksum(disk, file, standing.size, &now);
        } catch (const platform::FileError& error) {
          problem = error.problem();
        }
        CloseQuietly(disk, file);
        if (!whole) {
          *failure = {tree.PathOf(names[i]), problem};
          return false;
        }
        // Set only after a complete read, so an entry of this kind has its size and CRC-32 filled
        // in.
        now.kind = FoundFile::Kind::File;
        break;
      }
      case Kind::Folder:
      case Kind::Link:
      case Kind::Other:
        now.kind = FoundFile::Kind::Other;
        break;
    }
  }
  return true;
}

bool CarryOutRemovals(platform::Disk& disk, InstallJournal& journal, const std::string& root,
                      const std::string& dirname, const FilePlan& plan, InstallLog& log,
                      PlanFailure* failure) {
  platform::FolderTree tree;
  // The root is opened at the first removal, so a plan that only keeps files cannot fail on it.
  bool opened = false;
  const std::string prefix = dirname + "\\";
  for (const FileDecision& decision : plan.files) {
    const std::string name = prefix + decision.name;
    if (decision.action == FileAction::Keep) {
      log.Record(FileKeptEvent(root + "\\" + name, "changed", {}));
      continue;
    }
    if (decision.action == FileAction::KeepAndWriteBeside) {
      // Only the log is told here; no file is written beside the kept one in this function.
      log.Record(FileKeptEvent(root + "\\" + name, "settings", root + "\\" + prefix + decision.beside));
      continue;
    }
    if (decision.action != FileAction::Remove) continue;
    if (!opened && !disk.OpenTree(tree, root)) {
      *failure = {root, tree.problem()};
      return false;
    }
    opened = true;
    std::string backup = journal.SpareName(tree, name, "old");
    // The note comes before the rename: if the program ends between the two, the journal names a
    // move that may not have happened, rather than missing one that did.
    journal.NoteFileRemoved(name, backup);
    if (!disk.Rename(tree, name, backup, false)) {
      *failure = {tree.PathOf(name), tree.problem()};
      return false;
    }
    log.Record(FileRemovedEvent(tree.PathOf(name)));
  }
  return true;
}

// The add-on's own folder is noted last, since it can be empty only once the folders inside it are
// gone.
void NoteEmptiedFolders(InstallJournal& journal, const std::string& dirname, const FilePlan& plan) {
  for (const std::string& folder : plan.foldersToRemoveWhenEmpty) {
    journal.NoteFolderRemovedWhenEmpty(dirname + "\\" + folder);
  }
  if (plan.removeAddonFolderWhenEmpty) journal.NoteFolderRemovedWhenEmpty(dirname);
}

}  // namespace tovik

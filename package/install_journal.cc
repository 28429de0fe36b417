#include "package/install_journal.h"

#include "package/install_observer.h"
#include "package/pack_names.h"
#include "platform/replace_file.h"

namespace tovik {
namespace {

constexpr char kMagic[] = "TOVIK-JOURNAL 1\n";

// Record types; each record is its type, its fields as <length>:<bytes>, and
// a line end, so that a record cut short by a kill is recognised and ignored.
constexpr char kRoot = 'R';
constexpr char kRootAdded = 'A';
constexpr char kList = 'L';
constexpr char kFolderAdded = 'D';
constexpr char kFileAdded = 'N';
constexpr char kFileReplaced = 'F';
constexpr char kDone = 'C';

// How the list's old state is kept.
constexpr char kListMissing[] = "none";
constexpr char kListLinked[] = "link";
constexpr char kListCopied[] = "copy";

using Kind = platform::FolderTree::Kind;

std::string Encode(char type, const std::vector<std::string>& fields) {
  std::string out(1, type);
  for (const std::string& field : fields) out += std::to_string(field.size()) + ":" + field;
  out.push_back('\n');
  return out;
}

// True when an item is at path. A look that fails for another reason than
// the item's absence clears *sure: an item that could not be seen is not
// known to be gone, and what would remove it must not count as done.
bool Exists(platform::Disk& disk, const std::string& path, bool* sure) {
  platform::ItemInfo info;
  if (disk.GetItemInfo(path, &info)) return true;
  if (platform::LastFileProblem() != platform::FileProblem::NotFound) *sure = false;
  return false;
}

bool ReadWhole(platform::Disk& disk, const std::string& path, std::string* bytes) {
  platform::File file;
  if (!disk.OpenRead(file, path)) return false;
  uint64_t length = file.Length();
  bytes->resize(static_cast<size_t>(length));
  bool whole = disk.Read(file, bytes->data(), bytes->size()) == bytes->size();
  disk.Close(file);
  return whole;
}

// The backup of the list: a hidden name beside it.
std::string ListBackupPath(const std::string& listPath) {
  std::vector<std::string_view> parts = SplitName(listPath);
  std::string leaf(parts.back());
  std::string folder = listPath.substr(0, listPath.size() - leaf.size());
  return folder + "." + leaf + ".~tovik.old";
}

// True when a file is at name below the tree; *sure as for Exists. An empty
// name (a record without a temporary file) names nothing.
bool IsFile(platform::Disk& disk, platform::FolderTree& tree, const std::string& name, bool* sure) {
  if (name.empty()) return false;
  Kind kind;
  if (disk.Look(tree, name, &kind)) return kind == Kind::File;
  if (tree.problem() != platform::FileProblem::NotFound) *sure = false;
  return false;
}

// Opens the tree at root. Without the root nothing below it was made; a root
// that cannot be opened for another reason clears *sure.
bool OpenRoot(platform::Disk& disk, platform::FolderTree& tree, const std::string& root,
              bool* sure) {
  if (disk.OpenTree(tree, root)) return true;
  if (tree.problem() != platform::FileProblem::NotFound) *sure = false;
  return false;
}

}  // namespace

InstallJournal::~InstallJournal() {
  // An installation that never got to Commit or RollBack (an error that left
  // it) is undone here, so that no way out leaves it half done.
  if (active()) (void)RollBack();
}

void InstallJournal::CloseQuietly() {
  try {
    disk_.Close(file_);
  } catch (const platform::FileError&) {
    // Closed all the same; what was written is read again only if needed.
  }
}

bool InstallJournal::Begin(const std::string& path, const std::string& root) {
  if (!disk_.OpenCreateNew(file_, path)) return false;
  path_ = path;
  records_.clear();
  try {
    disk_.Write(file_, kMagic, sizeof kMagic - 1);
    Append(kRoot, {root});
    disk_.Flush(file_);
  } catch (const platform::FileError& error) {
    CloseQuietly();
    // A journal that cannot be removed announces no change: the next run
    // finds no root in it and removes it.
    (void)disk_.RemoveFile(path_);
    platform::SetLastFileProblem(error.problem());
    return false;
  }
  return true;
}

void InstallJournal::Append(char type, std::vector<std::string> fields) {
  std::string bytes = Encode(type, fields);
  records_.push_back({type, std::move(fields)});
  disk_.Write(file_, bytes.data(), bytes.size());
}

void InstallJournal::NoteRootCreated() { Append(kRootAdded, {}); }

bool InstallJournal::KeepList(const std::string& listPath) {
  platform::ItemInfo info;
  if (!disk_.GetItemInfo(listPath, &info)) {
    // A list that could not be looked at is not known to be missing: taken
    // for missing, the undoing would remove it.
    if (platform::LastFileProblem() != platform::FileProblem::NotFound) return false;
    Append(kList, {listPath, "", kListMissing});
    return true;
  }
  std::string backup = ListBackupPath(listPath);
  bool sure = true;
  if (Exists(disk_, backup, &sure) && !disk_.RemoveFile(backup)) return false;
  if (!sure) return false;
  // A second name for the old file keeps it exactly, bytes and attributes,
  // while the list is replaced by a new file. A link is not the list itself,
  // and some file systems have no second names: then its bytes are copied.
  if (info.kind == platform::ItemInfo::Kind::File) {
    Append(kList, {listPath, backup, kListLinked});
    if (disk_.LinkFile(listPath, backup)) return true;
  } else if (info.kind != platform::ItemInfo::Kind::Link) {
    return false;
  }
  std::string bytes;
  if (!ReadWhole(disk_, listPath, &bytes)) return false;
  Append(kList, {listPath, backup, kListCopied});
  return platform::ReplaceFileContents(disk_, backup, bytes);
}

void InstallJournal::NoteFolderAdded(const std::string& name) { Append(kFolderAdded, {name}); }

void InstallJournal::NoteFileAdded(const std::string& name, const std::string& temp) {
  Append(kFileAdded, {name, temp});
}

void InstallJournal::NoteFileReplaced(const std::string& name, const std::string& temp,
                                      const std::string& backup) {
  Append(kFileReplaced, {name, temp, backup});
}

std::string InstallJournal::SpareName(platform::FolderTree& tree, const std::string& name,
                                      std::string_view suffix) {
  std::vector<std::string_view> parts = SplitName(name);
  std::string folder = name.substr(0, name.size() - parts.back().size());
  for (;;) {
    std::string candidate =
        folder + ".~tovik-" + std::to_string(++spare_) + "." + std::string(suffix);
    Kind kind;
    if (!disk_.Look(tree, candidate, &kind) || kind == Kind::Missing) return candidate;
  }
}

bool InstallJournal::Commit() {
  // Every change is on the disk before the journal says it is kept: one sync
  // of the root's file system for all of them.
  if (!records_.empty()) {
    const std::string& root = records_.front().fields[0];
    platform::FolderTree tree;
    if (!disk_.OpenTree(tree, root) || !disk_.MakeDurable(tree)) {
      throw platform::FileError(root, "cannot make the files durable", tree.problem());
    }
  }
  Append(kDone, {});
  disk_.Flush(file_);
  // The flush put the mark on the disk, and with it the installation is
  // kept: a close that fails now loses nothing, and must not undo it.
  CloseQuietly();
  // The journal says done now: a backup or the journal itself that cannot
  // be removed stays for the next run's Recover, which removes both.
  bool finished = DropBackups(disk_, records_) && disk_.RemoveFile(path_);
  records_.clear();
  return finished;
}

bool InstallJournal::RollBack() {
  // The journal is only read again if the undoing fails; it is undone now.
  CloseQuietly();
  bool undone = Undo(disk_, records_, observer_);
  // A journal that stays once its changes are undone is undone again by the
  // next run, which changes nothing and removes it.
  if (undone) (void)disk_.RemoveFile(path_);
  records_.clear();
  return undone;
}

bool InstallJournal::Recover(platform::Disk& disk, const std::string& path) {
  std::string bytes;
  if (!ReadWhole(disk, path, &bytes)) {
    bool sure = true;
    return !Exists(disk, path, &sure) && sure;
  }
  std::vector<Record> records;
  // A journal cut short before its root was written announced no change.
  if (Parse(bytes, &records)) {
    bool done = false;
    for (const Record& record : records) done = done || record.type == kDone;
    if (!(done ? DropBackups(disk, records) : Undo(disk, records, nullptr))) return false;
  }
  return disk.RemoveFile(path);
}

bool InstallJournal::Parse(const std::string& bytes, std::vector<Record>* records) {
  constexpr size_t kMagicLength = sizeof kMagic - 1;
  if (bytes.compare(0, kMagicLength, kMagic) != 0) return false;
  size_t at = kMagicLength;
  while (at < bytes.size()) {
    Record record;
    record.type = bytes[at++];
    bool complete = false;
    while (at < bytes.size()) {
      if (bytes[at] == '\n') {
        ++at;
        complete = true;
        break;
      }
      size_t colon = bytes.find(':', at);
      if (colon == std::string::npos || colon == at || colon - at > 9) break;
      size_t length = 0;
      bool digits = true;
      for (size_t i = at; i < colon; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') digits = false;
        length = length * 10 + static_cast<size_t>(bytes[i] - '0');
      }
      if (!digits || length > bytes.size() - colon - 1) break;
      record.fields.push_back(bytes.substr(colon + 1, length));
      at = colon + 1 + length;
    }
    if (!complete) break;
    records->push_back(std::move(record));
  }
  return !records->empty() && records->front().type == kRoot && records->front().fields.size() == 1;
}

bool InstallJournal::Undo(platform::Disk& disk, const std::vector<Record>& records,
                          InstallObserver* observer) {
  if (records.empty()) return true;
  const std::string& root = records.front().fields[0];
  platform::FolderTree tree;
  bool undone = true;
  bool haveTree = OpenRoot(disk, tree, root, &undone);
  // Each step that touches an item the user knows is told; our temporary
  // files are not.
  auto tell = [observer](UndoAction action, const std::string& path, bool done) {
    if (observer != nullptr) observer->UndoStep(action, path, done);
    return done;
  };
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const Record& r = *it;
    const auto& f = r.fields;
    if (r.type == kFileReplaced && f.size() == 3 && haveTree) {
      if (IsFile(disk, tree, f[1], &undone)) undone = disk.RemoveFile(tree, f[1]) && undone;
      if (IsFile(disk, tree, f[2], &undone)) {
        bool back =
            tell(UndoAction::Restored, tree.PathOf(f[0]), disk.Rename(tree, f[2], f[0], true));
        undone = back && undone;
      }
    } else if (r.type == kFileAdded && f.size() == 2 && haveTree) {
      if (IsFile(disk, tree, f[1], &undone)) undone = disk.RemoveFile(tree, f[1]) && undone;
      if (IsFile(disk, tree, f[0], &undone)) {
        undone =
            tell(UndoAction::Removed, tree.PathOf(f[0]), disk.RemoveFile(tree, f[0])) && undone;
      }
    } else if (r.type == kFolderAdded && f.size() == 1 && haveTree) {
      Kind kind;
      // A folder that holds more than ours (the user's own files) stays, so
      // a folder that cannot be removed is no failure of the undoing.
      if (disk.Look(tree, f[0], &kind) && kind == Kind::Folder) {
        bool removed = disk.RemoveFolder(tree, f[0]);
        tell(removed ? UndoAction::Removed : UndoAction::Kept, tree.PathOf(f[0]), true);
      }
    } else if (r.type == kList && f.size() == 3) {
      const std::string &list = f[0], &backup = f[1], &how = f[2];
      if (how == kListMissing) {
        if (Exists(disk, list, &undone)) {
          undone = tell(UndoAction::Removed, list, disk.RemoveFile(list)) && undone;
        }
      } else if (Exists(disk, backup, &undone)) {
        bool restored;
        if (how == kListLinked) {
          restored = disk.RenameFile(backup, list);
          // Killed before the list was replaced, both names are one file, and
          // a rename between them changes nothing.
          if (Exists(disk, backup, &undone)) restored = disk.RemoveFile(backup) && restored;
        } else {
          std::string bytes;
          restored = ReadWhole(disk, backup, &bytes) &&
                     platform::ReplaceFileContents(disk, list, bytes) && disk.RemoveFile(backup);
        }
        undone = tell(UndoAction::Restored, list, restored) && undone;
      }
    } else if (r.type == kRootAdded) {
      // A root that holds more than ours stays, as a folder does.
      bool removed = disk.RemoveEmptyFolder(root);
      tell(removed ? UndoAction::Removed : UndoAction::Kept, root, true);
    }
  }
  return undone;
}

bool InstallJournal::DropBackups(platform::Disk& disk, const std::vector<Record>& records) {
  if (records.empty()) return true;
  platform::FolderTree tree;
  bool dropped = true;
  // The cause of the first backup that stays is the one the caller tells.
  platform::FileProblem problem = platform::FileProblem::Other;
  auto stays = [&](platform::FileProblem why) {
    if (dropped) problem = why;
    dropped = false;
  };
  bool haveTree = OpenRoot(disk, tree, records.front().fields[0], &dropped);
  if (!dropped) problem = tree.problem();
  for (const Record& r : records) {
    if (r.type == kFileReplaced && r.fields.size() == 3 && haveTree &&
        IsFile(disk, tree, r.fields[2], &dropped)) {
      if (!disk.RemoveFile(tree, r.fields[2])) stays(tree.problem());
    } else if (r.type == kList && r.fields.size() == 3 &&
               r.fields[2] != std::string(kListMissing) && Exists(disk, r.fields[1], &dropped)) {
      if (!disk.RemoveFile(r.fields[1])) stays(platform::LastFileProblem());
    }
  }
  if (!dropped) platform::SetLastFileProblem(problem);
  return dropped;
}

}  // namespace tovik

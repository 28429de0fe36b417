#include "package/install_journal.h"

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

bool Exists(const std::string& path) {
  platform::ItemInfo info;
  return platform::GetItemInfo(path, &info);
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  platform::File file;
  if (!file.OpenRead(path)) return false;
  uint64_t length = file.Length();
  bytes->resize(static_cast<size_t>(length));
  bool whole = file.Read(bytes->data(), bytes->size()) == bytes->size();
  file.Close();
  return whole;
}

// The backup of the list: a hidden name beside it.
std::string ListBackupPath(const std::string& listPath) {
  std::vector<std::string_view> parts = SplitName(listPath);
  std::string leaf(parts.back());
  std::string folder = listPath.substr(0, listPath.size() - leaf.size());
  return folder + "." + leaf + ".~tovik.old";
}

bool IsFile(platform::FolderTree& tree, const std::string& name) {
  Kind kind;
  return tree.Look(name, &kind) && kind == Kind::File;
}

}  // namespace

InstallJournal::~InstallJournal() {
  // An installation that never got to Commit or RollBack (an error that left
  // it) is undone here, so that no way out leaves it half done.
  if (active()) RollBack();
}

bool InstallJournal::Begin(const std::string& path, const std::string& root) {
  if (!file_.OpenCreateNew(path)) return false;
  path_ = path;
  records_.clear();
  try {
    file_.Write(kMagic, sizeof kMagic - 1);
    Append(kRoot, {root});
    file_.Flush();
  } catch (const platform::FileError&) {
    file_.Close();
    platform::RemoveFile(path_);
    return false;
  }
  return true;
}

void InstallJournal::Append(char type, std::vector<std::string> fields) {
  std::string bytes = Encode(type, fields);
  records_.push_back({type, std::move(fields)});
  file_.Write(bytes.data(), bytes.size());
}

void InstallJournal::NoteRootCreated() { Append(kRootAdded, {}); }

bool InstallJournal::KeepList(const std::string& listPath) {
  platform::ItemInfo info;
  if (!platform::GetItemInfo(listPath, &info)) {
    Append(kList, {listPath, "", kListMissing});
    return true;
  }
  std::string backup = ListBackupPath(listPath);
  if (Exists(backup) && !platform::RemoveFile(backup)) return false;
  // A second name for the old file keeps it exactly, bytes and attributes,
  // while the list is replaced by a new file. A link is not the list itself,
  // and some file systems have no second names: then its bytes are copied.
  if (info.kind == platform::ItemInfo::Kind::File) {
    Append(kList, {listPath, backup, kListLinked});
    if (platform::LinkFile(listPath, backup)) return true;
  } else if (info.kind != platform::ItemInfo::Kind::Link) {
    return false;
  }
  std::string bytes;
  if (!ReadWhole(listPath, &bytes)) return false;
  Append(kList, {listPath, backup, kListCopied});
  return platform::ReplaceFileContents(backup, bytes);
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
    if (!tree.Look(candidate, &kind) || kind == Kind::Missing) return candidate;
  }
}

void InstallJournal::Commit() {
  // Every change is on the disk before the journal says it is kept: one sync
  // of the root's file system for all of them.
  if (!records_.empty()) {
    const std::string& root = records_.front().fields[0];
    platform::FolderTree tree;
    if (!tree.Open(root) || !tree.MakeDurable()) {
      throw platform::FileError(root, "cannot make the files durable", tree.problem());
    }
  }
  Append(kDone, {});
  file_.Flush();
  file_.Close();
  DropBackups(records_);
  platform::RemoveFile(path_);
  records_.clear();
}

bool InstallJournal::RollBack() {
  try {
    file_.Close();
  } catch (const platform::FileError&) {
    // The journal is only read again if the undoing fails; it is undone now.
  }
  bool undone = Undo(records_);
  if (undone) platform::RemoveFile(path_);
  records_.clear();
  return undone;
}

bool InstallJournal::Recover(const std::string& path) {
  std::string bytes;
  if (!ReadWhole(path, &bytes)) return !Exists(path);
  std::vector<Record> records;
  // A journal cut short before its root was written announced no change.
  if (Parse(bytes, &records)) {
    bool done = false;
    for (const Record& record : records) done = done || record.type == kDone;
    if (!(done ? DropBackups(records) : Undo(records))) return false;
  }
  return platform::RemoveFile(path);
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

bool InstallJournal::Undo(const std::vector<Record>& records) {
  if (records.empty()) return true;
  const std::string& root = records.front().fields[0];
  platform::FolderTree tree;
  // Without the root nothing below it was made.
  bool haveTree = tree.Open(root);
  bool undone = true;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const Record& r = *it;
    const auto& f = r.fields;
    if (r.type == kFileReplaced && f.size() == 3 && haveTree) {
      if (IsFile(tree, f[1])) undone = tree.RemoveFile(f[1]) && undone;
      if (IsFile(tree, f[2])) undone = tree.Rename(f[2], f[0], true) && undone;
    } else if (r.type == kFileAdded && f.size() == 2 && haveTree) {
      if (IsFile(tree, f[1])) undone = tree.RemoveFile(f[1]) && undone;
      if (IsFile(tree, f[0])) undone = tree.RemoveFile(f[0]) && undone;
    } else if (r.type == kFolderAdded && f.size() == 1 && haveTree) {
      Kind kind;
      // A folder that holds more than ours (the user's own files) stays.
      if (tree.Look(f[0], &kind) && kind == Kind::Folder) tree.RemoveFolder(f[0]);
    } else if (r.type == kList && f.size() == 3) {
      const std::string &list = f[0], &backup = f[1], &how = f[2];
      if (how == kListMissing) {
        if (Exists(list)) undone = platform::RemoveFile(list) && undone;
      } else if (Exists(backup)) {
        if (how == kListLinked) {
          undone = platform::RenameFile(backup, list) && undone;
          // Killed before the list was replaced, both names are one file, and
          // a rename between them changes nothing.
          if (Exists(backup)) undone = platform::RemoveFile(backup) && undone;
        } else {
          std::string bytes;
          bool restored = ReadWhole(backup, &bytes) && platform::ReplaceFileContents(list, bytes);
          undone = restored && platform::RemoveFile(backup) && undone;
        }
      }
    } else if (r.type == kRootAdded) {
      platform::RemoveEmptyFolder(root);
    }
  }
  return undone;
}

bool InstallJournal::DropBackups(const std::vector<Record>& records) {
  if (records.empty()) return true;
  platform::FolderTree tree;
  bool haveTree = tree.Open(records.front().fields[0]);
  bool dropped = true;
  for (const Record& r : records) {
    if (r.type == kFileReplaced && r.fields.size() == 3 && haveTree && IsFile(tree, r.fields[2])) {
      dropped = tree.RemoveFile(r.fields[2]) && dropped;
    } else if (r.type == kList && r.fields.size() == 3 &&
               r.fields[2] != std::string(kListMissing) && Exists(r.fields[1])) {
      dropped = platform::RemoveFile(r.fields[1]) && dropped;
    }
  }
  return dropped;
}

}  // namespace tovik

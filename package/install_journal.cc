#include "package/install_journal.h"

#include <algorithm>
#include <cstring>

#include "package/file_standing.h"
#include "package/install_observer.h"
#include "package/install_record.h"
#include "package/pack_names.h"
#include "platform/bounded_reader.h"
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
constexpr char kRecordFolderAdded = 'M';
constexpr char kRecord = 'I';
constexpr char kFileRemoved = 'X';
constexpr char kFolderEmptied = 'E';
constexpr char kFilesAdded = 'B';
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

// The folder part of a program path or name, its separator kept: empty for
// a name without one.
std::string FolderPart(const std::string& path) {
  return path.substr(0, path.size() - SplitName(path).back().size());
}

// The backup of the list, or of an installation's record: a hidden name
// beside it.
std::string ListBackupPath(const std::string& listPath) {
  std::string folder = FolderPart(listPath);
  return folder + "." + listPath.substr(folder.size()) + ".~tovik.old";
}

// The names of a batch of new files, as NoteFilesAdded joins them.
std::vector<std::string_view> BatchNames(std::string_view field) {
  std::vector<std::string_view> names;
  for (size_t at = 0;;) {
    size_t end = field.find('\0', at);
    names.push_back(field.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return names;
    at = end + 1;
  }
}

constexpr char kSparePrefix[] = ".~tovik-";

// True when spare is a name that SpareName gives for name with suffix: in
// the same folder, ".~tovik-", a number from 1 without leading zeros, ".",
// the suffix.
bool IsSpareName(const std::string& name, const std::string& spare, std::string_view suffix) {
  std::string folder = FolderPart(name);
  std::string_view rest(spare);
  if (rest.substr(0, folder.size()) != folder) return false;
  rest.remove_prefix(folder.size());
  constexpr size_t kPrefix = sizeof kSparePrefix - 1;
  if (rest.substr(0, kPrefix) != kSparePrefix) return false;
  rest.remove_prefix(kPrefix);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // The number is an unsigned count of 32 bits: at most 10 digits.
  if (digits == 0 || digits > 10 || rest[0] == '0') return false;
  rest.remove_prefix(digits);
  return rest.size() == suffix.size() + 1 && rest[0] == '.' && rest.substr(1) == suffix;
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

bool InstallJournal::KeepList(const std::string& listPath) { return KeepFile(kList, listPath); }

void InstallJournal::NoteRecordFolderAdded(const std::string& folder) {
  Append(kRecordFolderAdded, {folder});
}

bool InstallJournal::KeepRecord(const std::string& recordPath) {
  // The record is written at its own name only: what a link there names, or
  // a folder, is never kept or written over.
  platform::ItemInfo info;
  if (disk_.GetItemInfo(recordPath, &info) && info.kind != platform::ItemInfo::Kind::File) {
    platform::SetLastFileProblem(info.kind == platform::ItemInfo::Kind::Link
                                     ? platform::FileProblem::LinkInTheWay
                                     : platform::FileProblem::Other);
    return false;
  }
  return KeepFile(kRecord, recordPath);
}

bool InstallJournal::KeepFile(char type, const std::string& path) {
  platform::ItemInfo info;
  if (!disk_.GetItemInfo(path, &info)) {
    // A file that could not be looked at is not known to be missing: taken
    // for missing, the undoing would remove it.
    if (platform::LastFileProblem() != platform::FileProblem::NotFound) return false;
    Append(type, {path, "", kListMissing});
    return true;
  }
  std::string backup = ListBackupPath(path);
  bool sure = true;
  if (Exists(disk_, backup, &sure) && !disk_.RemoveFile(backup)) return false;
  if (!sure) return false;
  // A second name for the old file keeps it exactly, bytes and attributes,
  // while the list is replaced by a new file. A link is not the list itself,
  // and some file systems have no second names: then its bytes are copied.
  if (info.kind == platform::ItemInfo::Kind::File) {
    Append(type, {path, backup, kListLinked});
    if (disk_.LinkFile(path, backup)) return true;
  } else if (info.kind != platform::ItemInfo::Kind::Link) {
    return false;
  }
  std::string bytes;
  if (!ReadWhole(disk_, path, &bytes)) return false;
  Append(type, {path, backup, kListCopied});
  return platform::ReplaceFileContents(disk_, backup, bytes);
}

void InstallJournal::NoteFolderAdded(const std::string& name) { Append(kFolderAdded, {name}); }

void InstallJournal::NoteFileAdded(const std::string& name, const std::string& temp) {
  Append(kFileAdded, {name, temp});
}

void InstallJournal::NoteFilesAdded(const std::vector<std::string>& names) {
  std::string field;
  for (const std::string& name : names) {
    if (!field.empty()) field.push_back('\0');
    field += name;
  }
  Append(kFilesAdded, {field});
}

size_t InstallJournal::LargestBatch() { return platform::LongestPath(); }

void InstallJournal::NoteFileReplaced(const std::string& name, const std::string& temp,
                                      const std::string& backup) {
  Append(kFileReplaced, {name, temp, backup});
}

void InstallJournal::NoteFileRemoved(const std::string& name, const std::string& backup) {
  Append(kFileRemoved, {name, backup});
}

void InstallJournal::NoteFolderRemovedWhenEmpty(const std::string& name) {
  Append(kFolderEmptied, {name});
}

std::string InstallJournal::SpareName(platform::FolderTree& tree, const std::string& name,
                                      std::string_view suffix) {
  std::string folder = FolderPart(name);
  for (;;) {
    std::string candidate =
        folder + kSparePrefix + std::to_string(++spare_) + "." + std::string(suffix);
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
  // A folder that stays because a backup in it could not go is left for
  // the recovery, which drops the backup and then removes the folder.
  bool finished = DropBackups(disk_, records_) && RemoveEmptiedFolders(disk_, records_) &&
                  disk_.RemoveFile(path_);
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

// Reads a journal's records one by one through a bounded buffer, and judges
// each against the scope as it comes: no record is acted on before every
// record has been read and found to be ours.
class InstallJournal::Reader {
 public:
  enum class Step { Record, End, Fault };

  Reader(platform::Disk& disk, platform::File& file, uint64_t size, const JournalScope& scope)
      : disk_(disk), file_(file), size_(size), scope_(scope), in_(disk, file, 0, size) {}

  // True when path is a record that an installation of any add-on writes in
  // the scope's folder of records: the folder's name, then one that
  // RecordName gives.
  bool IsAnyRecord(const std::string& path) const {
    const std::string& folder = scope_.recordFolder;
    const std::string_view records = kRecordFolder;
    if (folder.size() < records.size() || path.size() <= folder.size() ||
        path.compare(0, folder.size(), folder) != 0 ||
        folder.compare(folder.size() - records.size(), records.size(), records) != 0) {
      return false;
    }
    return IsRecordName(std::string(records) + path.substr(folder.size()));
  }

  // Reads from the magic on; false with fault() when it is not a journal's.
  // A file that ends inside the magic was cut short before it said anything.
  [[nodiscard]] bool Start() {
    constexpr size_t kMagicLength = sizeof kMagic - 1;
    char magic[kMagicLength];
    size_t have = static_cast<size_t>(std::min<uint64_t>(size_, kMagicLength));
    if (!in_.Take(magic, have)) return true;  // the file shrank: nothing said
    if (std::string_view(magic, have) != std::string_view(kMagic, have)) {
      fault_ = JournalFault::Unreadable;
      return false;
    }
    return true;
  }
  // Reads on from offset, a record's start, of a journal whose root record
  // has been read.
  void Resume(uint64_t offset, const std::string& root) {
    in_ = platform::BoundedReader(disk_, file_, offset, size_ - offset);
    base_ = offset;
    root_ = root;
    rootSeen_ = true;
    done_ = false;
  }

  // The next whole record. End at the journal's end, and where its bytes end
  // inside a record: a kill cut it short before the change it names.
  Step Next(Record* record) {
    char type;
    if (!in_.Take(&type, 1)) return Step::End;
    if (type == '\0' || std::strchr("RADLNFCMIXEB", type) == nullptr)
      return Fail(JournalFault::Unreadable);
    record->type = type;
    record->fields.clear();
    for (;;) {
      char c;
      if (!in_.Take(&c, 1)) return Step::End;
      if (c == '\n') break;
      if (record->fields.size() == 3) return Fail(JournalFault::Unreadable);
      size_t length = 0;
      int digits = 0;
      while (c >= '0' && c <= '9') {
        if (++digits > 9) return Fail(JournalFault::Unreadable);
        length = length * 10 + static_cast<size_t>(c - '0');
        if (!in_.Take(&c, 1)) return Step::End;
      }
      // No field of ours is longer than a path.
      if (digits == 0 || c != ':' || length > platform::LongestPath()) {
        return Fail(JournalFault::Unreadable);
      }
      std::string field(length, '\0');
      if (!in_.Take(field.data(), length)) return Step::End;
      record->fields.push_back(std::move(field));
    }
    JournalFault fault = Judge(*record);
    if (fault != JournalFault::None) return Fail(fault);
    end_ = position();
    return Step::Record;
  }

  [[nodiscard]] JournalFault fault() const { return fault_; }
  // Where the next record begins, and where the last whole one ended.
  [[nodiscard]] uint64_t position() const { return base_ + in_.position(); }
  [[nodiscard]] uint64_t end() const { return end_; }
  [[nodiscard]] bool rootSeen() const { return rootSeen_; }
  [[nodiscard]] const std::string& root() const { return root_; }
  [[nodiscard]] bool done() const { return done_; }

 private:
  Step Fail(JournalFault fault) {
    fault_ = fault;
    return Step::Fault;
  }

  // Whether a whole record is one that an installation into this host
  // writes: the fields its type has, and only the host's own folders, list
  // and spare names.
  JournalFault Judge(const Record& r) {
    const auto& f = r.fields;
    auto count = [&](size_t n) { return f.size() == n; };
    if (!rootSeen_) {
      if (r.type != kRoot || !count(1)) return JournalFault::Unreadable;
      rootSeen_ = true;
      root_ = f[0];
      for (const std::string& allowed : scope_.roots) {
        if (root_ == allowed) return JournalFault::None;
      }
      return JournalFault::Outside;
    }
    // Nothing follows the mark of a finished installation.
    if (done_) return JournalFault::Unreadable;
    switch (r.type) {
      case kRootAdded:
        return count(0) ? JournalFault::None : JournalFault::Unreadable;
      case kDone:
        done_ = true;
        return count(0) ? JournalFault::None : JournalFault::Unreadable;
      case kList:
      case kRecord: {
        if (!count(3)) return JournalFault::Unreadable;
        const bool missing = f[2] == kListMissing;
        if (!missing && f[2] != kListLinked && f[2] != kListCopied) {
          return JournalFault::Unreadable;
        }
        const std::string& allowed = r.type == kList ? scope_.listPath : scope_.recordPath;
        const bool named = !allowed.empty() && f[0] == allowed;
        const bool anyRecord = r.type == kRecord && scope_.anyRecord && IsAnyRecord(f[0]);
        bool ours = (named || anyRecord) && f[1] == (missing ? "" : ListBackupPath(f[0]));
        return ours ? JournalFault::None : JournalFault::Outside;
      }
      case kRecordFolderAdded:
        if (!count(1)) return JournalFault::Unreadable;
        return !scope_.recordFolder.empty() && f[0] == scope_.recordFolder ? JournalFault::None
                                                                           : JournalFault::Outside;
      case kFolderAdded:
        if (!count(1)) return JournalFault::Unreadable;
        return NameCanBeCreated(f[0], nullptr, true) ? JournalFault::None : JournalFault::Outside;
      case kFileAdded:
        if (!count(2)) return JournalFault::Unreadable;
        return NameCanBeCreated(f[0]) && (f[1].empty() || IsSpareName(f[0], f[1], "new"))
                   ? JournalFault::None
                   : JournalFault::Outside;
      case kFileRemoved:
        if (!count(2)) return JournalFault::Unreadable;
        return NameCanBeCreated(f[0]) && IsSpareName(f[0], f[1], "old") ? JournalFault::None
                                                                        : JournalFault::Outside;
      case kFilesAdded: {
        if (!count(1) || f[0].empty()) return JournalFault::Unreadable;
        for (std::string_view name : BatchNames(f[0])) {
          if (!NameCanBeCreated(name)) return JournalFault::Outside;
        }
        return JournalFault::None;
      }
      case kFolderEmptied:
        if (!count(1)) return JournalFault::Unreadable;
        return NameCanBeCreated(f[0], nullptr, true) ? JournalFault::None : JournalFault::Outside;
      case kFileReplaced:
        if (!count(3)) return JournalFault::Unreadable;
        return NameCanBeCreated(f[0]) && IsSpareName(f[0], f[1], "new") &&
                       IsSpareName(f[0], f[2], "old")
                   ? JournalFault::None
                   : JournalFault::Outside;
      default:
        return JournalFault::Unreadable;  // a second root
    }
  }

  platform::Disk& disk_;
  platform::File& file_;
  uint64_t size_;
  const JournalScope& scope_;
  platform::BoundedReader in_;
  uint64_t base_ = 0;
  uint64_t end_ = 0;
  JournalFault fault_ = JournalFault::None;
  bool rootSeen_ = false;
  bool done_ = false;
  std::string root_;
};

namespace {

// The records of a journal are acted on in pieces of at most this many
// records or bytes, each read again when its turn comes, so that a journal
// of any size takes the same small memory.
constexpr size_t kPieceRecords = 4096;
constexpr uint64_t kPieceBytes = 256 * 1024;

// What a journal's own status tells against it.
JournalFault FaultOfStanding(const platform::FolderTree::Standing& standing) {
  switch (JudgeStanding(standing, InstallJournal::kLargestJournal)) {
    case StandingFault::Link:
      return JournalFault::Link;
    case StandingFault::NotAFile:
      return JournalFault::NotAFile;
    case StandingFault::OtherOwner:
      return JournalFault::OtherOwner;
    case StandingFault::OthersMayWrite:
      return JournalFault::OthersMayWrite;
    case StandingFault::SeveralNames:
      return JournalFault::SeveralNames;
    case StandingFault::TooLarge:
      return JournalFault::TooLarge;
    case StandingFault::None:
      break;
  }
  return JournalFault::None;
}

void CloseRead(platform::Disk& disk, platform::File& file) {
  try {
    disk.Close(file);
  } catch (const platform::FileError&) {
    // A file that was only read loses nothing when its close fails.
  }
}

}  // namespace

JournalRecovery InstallJournal::Recover(platform::Disk& disk, const std::string& path,
                                        const JournalScope& scope, const std::string& setAsideName,
                                        InstallObserver* observer) {
  using Result = JournalRecovery::Result;
  JournalRecovery out;
  auto fail = [&](Result result, const std::string& file, platform::FileProblem problem) {
    out.result = result;
    out.file = file;
    out.problem = problem;
    return out;
  };
  const std::string folder = FolderPart(path);
  const std::string leaf = path.substr(folder.size());
  platform::FolderTree host;
  if (!disk.OpenTree(host, folder)) {
    // Without its folder there is no journal.
    if (host.problem() == platform::FileProblem::NotFound) return out;
    return fail(Result::NotSetAside, path, host.problem());
  }
  platform::File file;
  platform::FolderTree::Standing standing;
  if (!disk.OpenAsIs(host, leaf, file, &standing)) {
    return fail(Result::NotSetAside, path, host.problem());
  }
  if (standing.kind == platform::FolderTree::Kind::Missing) return out;

  // First every record is read and judged, and where each piece begins is
  // kept; nothing is changed yet.
  Reader reader(disk, file, standing.size, scope);
  std::vector<uint64_t> pieces;
  out.fault = FaultOfStanding(standing);
  try {
    if (out.fault == JournalFault::None && reader.Start()) {
      Record record;
      size_t inPiece = kPieceRecords;
      uint64_t pieceStart = 0;
      Reader::Step step;
      for (uint64_t at = reader.position(); (step = reader.Next(&record)) == Reader::Step::Record;
           at = reader.position()) {
        if (record.type == kRoot) continue;
        if (inPiece >= kPieceRecords || at - pieceStart >= kPieceBytes) {
          pieces.push_back(at);
          pieceStart = at;
          inPiece = 0;
        }
        ++inPiece;
      }
      if (step == Reader::Step::Fault) out.fault = reader.fault();
    } else if (out.fault == JournalFault::None) {
      out.fault = reader.fault();
    }
  } catch (const platform::FileError& error) {
    CloseRead(disk, file);
    return fail(Result::NotUndone, path, error.problem());
  }
  CloseRead(disk, file);

  if (out.fault != JournalFault::None) {
    // The journal itself is renamed, whatever it is; never over anything.
    platform::FileProblem problem = platform::FileProblem::Other;
    for (int n = 1; n <= 9; ++n) {
      std::string name = n == 1 ? setAsideName : setAsideName + "-" + std::to_string(n);
      if (disk.Rename(host, leaf, name, false)) {
        out.result = Result::SetAside;
        out.setAsideAs = folder + name;
        return out;
      }
      problem = host.problem();
      if (problem != platform::FileProblem::Other) break;  // not a name taken
    }
    return fail(Result::NotSetAside, path, problem);
  }

  // Then each piece is read again and acted on: a finished journal's backups
  // go in order, an unfinished one is undone from its last piece to its first.
  out.result = reader.done() ? Result::Finished : Result::Undone;
  if (reader.rootSeen() && !pieces.empty()) {
    platform::File again;
    platform::FolderTree::Standing now;
    if (!disk.OpenAsIs(host, leaf, again, &now) || FaultOfStanding(now) != JournalFault::None ||
        now.size != standing.size) {
      return fail(Result::NotUndone, path, platform::FileProblem::Unreadable);
    }
    const std::string root = reader.root();
    const uint64_t end = reader.end();
    bool acted = true;
    Failure failure;
    // Reads the records of piece i, those that keep says, after the root.
    Reader piece(disk, again, standing.size, scope);
    auto read = [&](size_t i, std::vector<Record>* records, auto keep) {
      uint64_t limit = i + 1 < pieces.size() ? pieces[i + 1] : end;
      *records = {{kRoot, {root}}};
      piece.Resume(pieces[i], root);
      while (piece.position() < limit) {
        Record record;
        if (piece.Next(&record) != Reader::Step::Record) return false;
        if (keep(record)) records->push_back(std::move(record));
      }
      return true;
    };
    try {
      std::vector<Record> records;
      auto all = [](const Record&) { return true; };
      for (size_t k = 0; k < pieces.size() && acted; ++k) {
        size_t i = reader.done() ? k : pieces.size() - 1 - k;
        if (!read(i, &records, all)) {
          CloseRead(disk, again);
          return fail(Result::NotUndone, path, platform::FileProblem::Unreadable);
        }
        acted =
            reader.done() ? DropBackups(disk, records) : Undo(disk, records, observer, &failure);
        // A backup that stays is told with its own cause (a file held open,
        // say), not as an unknown failure of the journal.
        if (!acted && reader.done()) failure.problem = platform::LastFileProblem();
      }
      // The folders go once every backup is gone, which may have been the
      // last thing in them.
      auto emptied = [](const Record& r) { return r.type == kFolderEmptied; };
      for (size_t i = 0; i < pieces.size() && acted && reader.done(); ++i) {
        if (!read(i, &records, emptied)) {
          CloseRead(disk, again);
          return fail(Result::NotUndone, path, platform::FileProblem::Unreadable);
        }
        acted = RemoveEmptiedFolders(disk, records);
        if (!acted) failure.problem = platform::LastFileProblem();
      }
    } catch (const platform::FileError& error) {
      CloseRead(disk, again);
      return fail(Result::NotUndone, path, error.problem());
    }
    CloseRead(disk, again);
    if (!acted) {
      if (failure.path.empty()) return fail(Result::NotUndone, path, failure.problem);
      return fail(Result::NotUndone, failure.path, failure.problem);
    }
  }
  // A journal cut short before its root was written announced no change.
  if (!disk.RemoveFile(host, leaf)) return fail(Result::NotUndone, path, host.problem());
  return out;
}

bool InstallJournal::Undo(platform::Disk& disk, const std::vector<Record>& records,
                          InstallObserver* observer, Failure* failure) {
  if (records.empty()) return true;
  const std::string& root = records.front().fields[0];
  platform::FolderTree tree;
  bool undone = true;
  bool haveTree = OpenRoot(disk, tree, root, &undone);
  // The first step that fails is kept for the user's message.
  auto note = [&](bool done, const std::string& path, platform::FileProblem problem) {
    if (!done && failure != nullptr && failure->path.empty()) *failure = {path, problem};
    return done;
  };
  if (!haveTree) note(undone, root, tree.problem());
  // Each step that touches an item the user knows is told; our temporary
  // files are not.
  auto tell = [&](UndoAction action, const std::string& path, bool done,
                  platform::FileProblem problem) {
    if (observer != nullptr) observer->UndoStep(action, path, done);
    return note(done, path, problem);
  };
  auto removeTemp = [&](const std::string& name) {
    return note(disk.RemoveFile(tree, name), tree.PathOf(name), tree.problem());
  };
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const Record& r = *it;
    const auto& f = r.fields;
    if (r.type == kFileReplaced && f.size() == 3 && haveTree) {
      if (IsFile(disk, tree, f[1], &undone)) undone = removeTemp(f[1]) && undone;
      if (IsFile(disk, tree, f[2], &undone)) {
        bool back = disk.Rename(tree, f[2], f[0], true);
        undone = tell(UndoAction::Restored, tree.PathOf(f[0]), back, tree.problem()) && undone;
      }
    } else if (r.type == kFileRemoved && f.size() == 2 && haveTree) {
      if (IsFile(disk, tree, f[1], &undone)) {
        bool back = disk.Rename(tree, f[1], f[0], true);
        undone = tell(UndoAction::Restored, tree.PathOf(f[0]), back, tree.problem()) && undone;
      }
    } else if (r.type == kFilesAdded && f.size() == 1 && haveTree) {
      const std::vector<std::string_view> names = BatchNames(f[0]);
      for (auto name = names.rbegin(); name != names.rend(); ++name) {
        const std::string one(*name);
        if (IsFile(disk, tree, one, &undone)) {
          bool removed = disk.RemoveFile(tree, one);
          undone = tell(UndoAction::Removed, tree.PathOf(one), removed, tree.problem()) && undone;
        }
      }
    } else if (r.type == kFileAdded && f.size() == 2 && haveTree) {
      if (IsFile(disk, tree, f[1], &undone)) undone = removeTemp(f[1]) && undone;
      if (IsFile(disk, tree, f[0], &undone)) {
        bool removed = disk.RemoveFile(tree, f[0]);
        undone = tell(UndoAction::Removed, tree.PathOf(f[0]), removed, tree.problem()) && undone;
      }
    } else if (r.type == kFolderAdded && f.size() == 1 && haveTree) {
      Kind kind;
      // A folder that holds more than ours (the user's own files) stays, so
      // a folder that cannot be removed is no failure of the undoing.
      if (disk.Look(tree, f[0], &kind) && kind == Kind::Folder) {
        bool removed = disk.RemoveFolder(tree, f[0]);
        tell(removed ? UndoAction::Removed : UndoAction::Kept, tree.PathOf(f[0]), true,
             platform::FileProblem::Other);
      }
    } else if ((r.type == kList || r.type == kRecord) && f.size() == 3) {
      const std::string &list = f[0], &backup = f[1], &how = f[2];
      if (how == kListMissing) {
        if (Exists(disk, list, &undone)) {
          bool removed = disk.RemoveFile(list);
          undone = tell(UndoAction::Removed, list, removed, platform::LastFileProblem()) && undone;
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
        undone = tell(UndoAction::Restored, list, restored, platform::LastFileProblem()) && undone;
      }
    } else if (r.type == kRootAdded || (r.type == kRecordFolderAdded && f.size() == 1)) {
      // A folder that holds more than ours stays, as a folder below the root
      // does.
      const std::string& folder = r.type == kRootAdded ? root : f[0];
      bool removed = disk.RemoveEmptyFolder(folder);
      tell(removed ? UndoAction::Removed : UndoAction::Kept, folder, true,
           platform::FileProblem::Other);
    }
  }
  // A step that could not look at its item names the add-on's folder.
  note(undone, root, platform::FileProblem::Other);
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
    const bool backupField = (r.type == kFileReplaced && r.fields.size() == 3) ||
                             (r.type == kFileRemoved && r.fields.size() == 2);
    if (backupField && haveTree && IsFile(disk, tree, r.fields.back(), &dropped)) {
      if (!disk.RemoveFile(tree, r.fields.back())) stays(tree.problem());
    } else if ((r.type == kList || r.type == kRecord) && r.fields.size() == 3 &&
               r.fields[2] != std::string(kListMissing) && Exists(disk, r.fields[1], &dropped)) {
      if (!disk.RemoveFile(r.fields[1])) stays(platform::LastFileProblem());
    }
  }
  if (!dropped) platform::SetLastFileProblem(problem);
  return dropped;
}

bool InstallJournal::RemoveEmptiedFolders(platform::Disk& disk,
                                          const std::vector<Record>& records) {
  auto noted = [](const Record& r) { return r.type == kFolderEmptied && r.fields.size() == 1; };
  if (std::none_of(records.begin(), records.end(), noted)) return true;
  platform::FolderTree tree;
  bool sure = true;
  if (!OpenRoot(disk, tree, records.front().fields[0], &sure)) {
    platform::SetLastFileProblem(tree.problem());
    return sure;
  }
  for (const Record& r : records) {
    if (!noted(r)) continue;
    Kind kind;
    if (!disk.Look(tree, r.fields[0], &kind)) {
      // A folder on the way that is gone took this one with it.
      if (tree.problem() == platform::FileProblem::NotFound) continue;
      platform::SetLastFileProblem(tree.problem());
      return false;
    }
    // Only a folder, never a link to one; one that holds anything stays.
    if (kind == Kind::Folder && !disk.RemoveFolder(tree, r.fields[0]) &&
        tree.problem() != platform::FileProblem::NotEmpty) {
      platform::SetLastFileProblem(tree.problem());
      return false;
    }
  }
  return true;
}

}  // namespace tovik

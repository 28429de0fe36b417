#include "package/pack_archive.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "package/install_journal.h"
#include "package/install_observer.h"
#include "package/pack_names.h"
#include "package/pack_rules.h"
#include "platform/bounded_reader.h"
#include "platform/disk.h"
#include "platform/folder_tree.h"
#include "platform/little_endian.h"

namespace tovik {
namespace {

using platform::GetLe16;
using platform::GetLe32;

SystemTime GetTime(const unsigned char* p) {
  SystemTime t;
  t.year = GetLe16(p);
  t.month = GetLe16(p + 2);
  t.dayOfWeek = GetLe16(p + 4);
  t.day = GetLe16(p + 6);
  t.hour = GetLe16(p + 8);
  t.minute = GetLe16(p + 10);
  t.second = GetLe16(p + 12);
  t.milliseconds = GetLe16(p + 14);
  return t;
}

}  // namespace

PackIndexStatus ReadPackIndex(platform::File& file, uint64_t startOffset, PackHeader* header,
                              std::vector<std::shared_ptr<PackFile>>* entries, uint64_t length) {
  entries->clear();
  *header = PackHeader();
  // The index is read through one buffer, so that an archive of many small
  // entries costs few system calls.
  platform::BoundedReader reader = platform::BoundedReader::ToEnd(file, startOffset);
  if (length < reader.remaining()) reader = platform::BoundedReader(file, startOffset, length);
  unsigned char raw[kPackEntryHeaderSize];
  if (!reader.Take(raw, kPackHeaderSize)) return PackIndexStatus::Truncated;
  std::memcpy(header->magic, raw, 4);
  header->headerSize = GetLe32(raw + 4);
  header->version = GetLe32(raw + 8);
  header->entryCount = GetLe32(raw + 12);
  header->totalSize = GetLe32(raw + 16);
  if (raw[0] != 'A' || raw[1] != 'P') return PackIndexStatus::NotArchive;
  if (header->version != kPackVersion) return PackIndexStatus::BadVersion;

  // Every entry takes at least its header in the file, so a count larger than
  // the file can back is found out by reading, never by reserving.
  for (uint32_t i = 0; i < header->entryCount; ++i) {
    if (!reader.Take(raw, kPackEntryHeaderSize)) return PackIndexStatus::Truncated;
    auto entry = std::make_shared<PackFile>();
    entry->attributes = raw[0];
    entry->firstTime = GetTime(raw + 2);
    entry->secondTime = GetTime(raw + 18);
    entry->dataSize = GetLe32(raw + 36);
    entry->dataOffset = GetLe32(raw + 40);
    entry->nameLength = GetLe32(raw + 44);
    if (entry->nameLength > reader.remaining()) return PackIndexStatus::Truncated;
    entry->name.resize(entry->nameLength);
    if (!reader.Take(entry->name.data(), entry->nameLength)) return PackIndexStatus::Truncated;
    size_t zero = entry->name.find('\0');
    if (zero != std::string::npos) entry->name.resize(zero);
    entries->push_back(std::move(entry));
  }
  return PackIndexStatus::Ok;
}

bool PackArchive::ReadIndex() {
  entries_.clear();
  firstByName_.clear();
  entryCount_ = 0;
  totalSize_ = 0;
  platform::File own;
  platform::File* file = range_.file;
  if (file == nullptr) {
    if (!own.OpenRead(path_)) return false;
    file = &own;
  }
  PackHeader header;
  std::vector<std::shared_ptr<PackFile>> entries;
  if (ReadPackIndex(*file, Start(), &header, &entries, Length()) != PackIndexStatus::Ok)
    return false;
  own.Close();
  firstByName_.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) firstByName_.emplace(FoldName(entries[i]->name), i);
  entries_ = std::move(entries);
  entryCount_ = header.entryCount;
  totalSize_ = header.totalSize;
  return true;
}

std::shared_ptr<PackFile> PackArchive::OpenEntry(const std::string& name,
                                                 platform::File& file) const {
  file.Close();
  auto found = firstByName_.find(FoldName(name));
  if (found == firstByName_.end()) return nullptr;
  if (range_.file != nullptr || !file.OpenRead(path_)) return nullptr;
  const std::shared_ptr<PackFile>& entry = entries_[found->second];
  file.Seek(Start() + entry->dataOffset);
  return entry;
}

namespace {

using Kind = platform::FolderTree::Kind;

// At most this many new files are announced to the journal in one record.
constexpr size_t kBatchFiles = 256;
// The reason of an extraction that its observer stopped.
constexpr char kStopped[] = "stopped";

// One run of ExtractAll: the destination's tree, the archive held open from
// file to file, and where a failure is told. Each step returns false through
// Fail, which names the entry it stopped at.
class Extraction {
 public:
  // The archive is read from the open file archive, or from the file at
  // archivePath when archive is null; its bytes end at archiveEnd in its
  // file, or at the file's end when that comes first.
  Extraction(platform::Disk& disk, platform::File* archive, platform::RangeCrcs* crcs,
             const std::string& archivePath, uint64_t archiveEnd, InstallJournal* journal,
             ExtractFailure* failure)
      : disk_(disk),
        in_(archive != nullptr ? archive : &own_),
        crcs_(archive != nullptr ? crcs : nullptr),
        archivePath_(archivePath),
        archiveEnd_(archiveEnd),
        journal_(journal),
        observer_(journal != nullptr ? journal->observer() : nullptr),
        failure_(failure),
        scratch_(disk) {}

  bool Open(const std::string& destinationFolder) {
    if (disk_.OpenTree(tree_, destinationFolder)) return true;
    return Fail("cannot open the destination", "", tree_.problem());
  }

  // An existing folder is used as it is, and so is a file of that name (the
  // first file inside fails); a folder that cannot be created shows up at the
  // first file inside it as well. A link is never used.
  bool ExtractFolder(const std::string& name) {
    Kind kind;
    if (!disk_.Look(tree_, name, &kind)) {
      if (tree_.problem() == platform::FileProblem::LinkInTheWay) return FailFromTree("", name);
      return true;
    }
    if (kind == Kind::Link) return Fail("a link is in the way", name, kLink);
    bool created = false;
    if (kind == Kind::Missing) {
      if (journal_ != nullptr) journal_->NoteFolderAdded(name);
      created = disk_.MakeFolder(tree_, name);
    }
    if (observer_ != nullptr && (created || kind == Kind::Folder)) {
      observer_->FolderWritten(tree_.PathOf(name), created);
    }
    return true;
  }

  // Writes the size bytes at start in the archive to the file name. A new
  // file is written at its name. An existing one is replaced by a new file
  // renamed over it, never rewritten in place: a second name of the old file
  // (a hard link elsewhere) keeps the old contents, and with a journal the
  // old file stays under a backup name until the end.
  bool ExtractFile(const std::string& name, uint64_t start, uint32_t size) {
    Kind kind;
    if (!disk_.Look(tree_, name, &kind)) return FailFromTree("cannot create", name);
    if (kind == Kind::Link) return Fail("a link is in the way", name, kLink);
    if (kind != Kind::File && kind != Kind::Missing) return Fail("cannot create", name);

    const bool replacing = kind == Kind::File;
    std::string temp = name;
    std::string backup;
    if (replacing) {
      temp = (journal_ != nullptr ? *journal_ : scratch_).SpareName(tree_, name, "new");
      if (journal_ != nullptr) {
        backup = journal_->SpareName(tree_, name, "old");
        journal_->NoteFileReplaced(name, temp, backup);
      }
    } else if (journal_ != nullptr && announced_.erase(name) == 0) {
      journal_->NoteFileAdded(name, "");
    }
    uint32_t crc = 0;
    if (!WriteData(name, temp, start, size, replacing, &crc)) return false;
    if (!replacing) return Written(name, size, crc, false);
    bool placed = backup.empty() ? disk_.Rename(tree_, temp, name, true)
                                 : disk_.Rename(tree_, name, backup, false) &&
                                       disk_.Rename(tree_, temp, name, false);
    if (!placed) {
      platform::FileProblem problem = tree_.problem();
      RemoveTemp(temp);
      return Fail("cannot create", name, problem);
    }
    return Written(name, size, crc, true);
  }

  // Announces in one record of the journal the leading names of names
  // (each one that extraction may create, in its order) where nothing
  // stands yet, so that their files need no record each; returns how many.
  // The run ends at the first name where something stands, so that the
  // journal keeps the order of the changes that an undoing reverses. A name
  // looked at here as missing is missing when its turn comes: the archive
  // names no file twice, and nothing else writes below the destination
  // while it is extracted.
  size_t AnnounceNewFiles(const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    for (const std::string& name : names) {
      Kind kind;
      if (!disk_.Look(tree_, name, &kind) || kind != Kind::Missing) break;
      missing.push_back(name);
    }
    if (missing.size() < 2) return 0;
    journal_->NoteFilesAdded(missing);
    announced_.insert(missing.begin(), missing.end());
    return missing.size();
  }

  // Opens the archive for the file name, once: it stays open from entry to
  // entry.
  bool OpenArchive(const std::string& name) {
    if (lengthTaken_) return true;
    if (in_ == &own_ && !disk_.OpenRead(own_, archivePath_)) return Fail("data not found", name);
    archiveEnd_ = std::min(archiveEnd_, in_->Length());
    lengthTaken_ = true;
    return true;
  }
  // The archive's length in its open file, from its first byte at start.
  uint64_t ArchiveLength(uint64_t start) const {
    return archiveEnd_ > start ? archiveEnd_ - start : 0;
  }

  // What is reported as extracted is on the disk. With a journal that is the
  // journal's commit, which makes everything durable at once after the
  // caller has dropped what it no longer needs.
  void Finish() {
    if (journal_ == nullptr && !disk_.MakeDurable(tree_)) {
      throw platform::FileError(tree_.root(), "cannot make the files durable", tree_.problem());
    }
  }

  bool Fail(const std::string& reason, const std::string& name,
            platform::FileProblem problem = platform::FileProblem::Other) {
    if (failure_ != nullptr) {
      failure_->reason = reason + ": " + name;
      failure_->path = name.empty() ? tree_.root() : tree_.PathOf(name);
      failure_->problem = problem;
    }
    return false;
  }

 private:
  static constexpr platform::FileProblem kLink = platform::FileProblem::LinkInTheWay;
  // From this size on, a file's CRC-32 is asked of the archive's reader: the
  // few bytes that it reads again at the ends cost less than taking the CRC
  // of every byte on the way through memory.
  static constexpr uint32_t kCrcToldFrom = 8 * 1024 * 1024;

  bool Written(const std::string& name, uint32_t size, uint32_t crc, bool replaced) {
    if (observer_ != nullptr) observer_->FileWritten(tree_.PathOf(name), size, crc, replaced);
    return true;
  }

  // A failure of the tree, in its own terms.
  bool FailFromTree(const std::string& reason, const std::string& name) {
    if (tree_.problem() == kLink) return Fail("a link is in the way", name, kLink);
    return Fail(reason, name, tree_.problem());
  }

  // Copies the data into the new file temp, which is removed again on any
  // failure. The data goes to the disk in the background; all files are made
  // durable together at the end. A file that replaces one at name gets what
  // the user set on the old one (a read-only attribute, a mode). An observer
  // is told the data's CRC-32, taken as the bytes go by; without one, or
  // where a reader of the archive's file tells the CRC-32 of a large file's
  // bytes, the copy may stay in the kernel.
  bool WriteData(const std::string& name, const std::string& temp, uint64_t start, uint32_t size,
                 bool replacing, uint32_t* crc) {
    platform::File out;
    if (!disk_.CreateNewFile(tree_, temp, out)) return FailFromTree("cannot create", name);
    try {
      const bool crcTold = observer_ != nullptr && crcs_ != nullptr && size >= kCrcToldFrom;
      const bool takeCrc = observer_ != nullptr && !crcTold;
      // The archive changed since its length was taken.
      if (disk_.Copy(out, *in_, start, size, takeCrc ? crc : nullptr) < size ||
          (crcTold && !crcs_->CrcOf(start, size, crc))) {
        RemoveTemp(temp);
        return Fail("data cut short", name);
      }
      if (replacing && !disk_.GiveAttributesOf(tree_, name, out)) {
        platform::FileProblem problem = tree_.problem();
        disk_.Close(out);
        RemoveTemp(temp);
        return Fail("cannot create", name, problem);
      }
      disk_.StartFlush(out);
      disk_.Close(out);
    } catch (const platform::FileError& error) {
      // A half-written file is removed, and the error names the file the
      // user will look for, not our temporary one.
      RemoveTemp(temp);
      if (error.path() != tree_.PathOf(temp)) throw;
      throw platform::FileError(tree_.PathOf(name), error.cause(), error.problem());
    }
    return true;
  }

  // Removes a file of ours after a failure. One that stays is named in the
  // journal, whose undoing removes it; without a journal it stays, as a
  // half-written file would.
  void RemoveTemp(const std::string& temp) { (void)disk_.RemoveFile(tree_, temp); }

  platform::Disk& disk_;
  platform::File own_;  // the archive, when it is opened by its path
  platform::File* in_;
  platform::RangeCrcs* crcs_;
  bool lengthTaken_ = false;
  const std::string& archivePath_;
  uint64_t archiveEnd_;
  InstallJournal* journal_;
  InstallObserver* observer_;
  ExtractFailure* failure_;
  // New files announced together and not written yet.
  std::unordered_set<std::string> announced_;
  platform::FolderTree tree_;
  InstallJournal scratch_;  // names of temporary files when no journal is kept
};

}  // namespace

bool PackArchive::ExtractAll(platform::Disk& disk, const std::string& destinationFolder,
                             std::string* failure) const {
  ExtractFailure why;
  bool extracted = ExtractAll(disk, destinationFolder, nullptr, &why);
  if (!extracted && failure != nullptr) *failure = why.reason;
  return extracted;
}

bool PackArchive::ExtractAll(
    platform::Disk& disk, const std::string& destinationFolder, InstallJournal* journal,
    ExtractFailure* failure, const std::unordered_map<std::string, std::string>* writtenAs) const {
  const uint64_t end = Length() > kPackToFileEnd - Start() ? kPackToFileEnd : Start() + Length();
  Extraction extraction(disk, range_.file, range_.crcs, path_, end, journal, failure);
  if (!extraction.Open(destinationFolder)) return false;
  // A broken rule stops the extraction before the entry's target is touched.
  auto kept = [&extraction](EntryRule rule, const std::string& why, const std::string& name) {
    switch (rule) {
      case EntryRule::Kept:
        return true;
      case EntryRule::NameLeaves:
        return extraction.Fail("name leaves the destination", name);
      case EntryRule::NameUncreatable:
        // A name that cannot be created as it stands would fail half way, or
        // land on another entry's file.
        return extraction.Fail(why, name);
      case EntryRule::DataBeyondEnd:
        return extraction.Fail("data beyond the end of the archive", name);
    }
    return false;
  };
  // The observer may stop the extraction after any item, the last included.
  InstallObserver* observer = journal != nullptr ? journal->observer() : nullptr;
  auto goOn = [observer] { return observer == nullptr || observer->GoOn(); };
  auto targetOf = [writtenAs](const std::string& name) -> const std::string& {
    if (writtenAs != nullptr) {
      auto other = writtenAs->find(name);
      if (other != writtenAs->end()) return other->second;
    }
    return name;
  };
  // New files are announced to the journal in batches: a run of files up to
  // the next folder (whose creation the journal notes before the files in
  // it, so that an undoing removes them first), as many as one record holds,
  // as long as each name ahead keeps the rules: one that breaks them stops
  // the extraction at its turn, and is never written to the journal.
  size_t lookedAhead = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::shared_ptr<PackFile>& item = entries_[i];
    const std::string& name = item->name;
    std::string why;
    if (!kept(CheckPackEntryName(*item, &why), why, name)) return false;
    if (item->IsFolder()) {
      if (!extraction.ExtractFolder(name)) return false;
      if (!goOn()) return extraction.Fail(kStopped, name);
      continue;
    }
    if (journal != nullptr && i >= lookedAhead) {
      std::vector<std::string> batch;
      size_t bytes = 0;
      size_t j = i;
      for (; j < entries_.size() && batch.size() < kBatchFiles; ++j) {
        const PackFile& next = *entries_[j];
        std::string ignored;
        if (next.IsFolder() || CheckPackEntryName(next, &ignored) != EntryRule::Kept) break;
        const std::string& target = targetOf(next.name);
        if (bytes + target.size() + 1 > InstallJournal::LargestBatch()) break;
        bytes += target.size() + 1;
        batch.push_back(target);
      }
      lookedAhead = i + std::max<size_t>(extraction.AnnounceNewFiles(batch), 1);
    }
    // The data is found by name as OpenEntry finds it.
    auto found = firstByName_.find(FoldName(name));
    if (found == firstByName_.end()) return extraction.Fail("data not found", name);
    const PackFile& entry = *entries_[found->second];
    if (!extraction.OpenArchive(name)) return false;
    if (!kept(CheckPackEntryData(entry, extraction.ArchiveLength(Start())), why, name))
      return false;
    if (!extraction.ExtractFile(targetOf(name), Start() + entry.dataOffset, entry.dataSize))
      return false;
    if (!goOn()) return extraction.Fail(kStopped, name);
  }
  extraction.Finish();
  return true;
}

}  // namespace tovik

#include "package/pack_archive.h"

#include <algorithm>
#include <cstring>

#include "package/install_journal.h"
#include "package/pack_names.h"
#include "platform/bounded_reader.h"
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
                              std::vector<std::shared_ptr<PackFile>>* entries) {
  entries->clear();
  *header = PackHeader();
  // The index is read through one buffer, so that an archive of many small
  // entries costs few system calls.
  platform::BoundedReader reader = platform::BoundedReader::ToEnd(file, startOffset);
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
  platform::File file;
  if (!file.OpenRead(path_)) return false;
  PackHeader header;
  std::vector<std::shared_ptr<PackFile>> entries;
  if (ReadPackIndex(file, startOffset, &header, &entries) != PackIndexStatus::Ok) return false;
  file.Close();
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
  if (!file.OpenRead(path_)) return nullptr;
  const std::shared_ptr<PackFile>& entry = entries_[found->second];
  file.Seek(static_cast<uint64_t>(startOffset) + entry->dataOffset);
  return entry;
}

bool PackArchive::ExtractAll(const std::string& destinationFolder, std::string* failure) const {
  ExtractFailure why;
  bool extracted = ExtractAll(destinationFolder, nullptr, &why);
  if (!extracted && failure != nullptr) *failure = why.reason;
  return extracted;
}

bool PackArchive::ExtractAll(const std::string& destinationFolder, InstallJournal* journal,
                             ExtractFailure* failure) const {
  using Kind = platform::FolderTree::Kind;
  platform::FolderTree tree;
  auto fail = [&](const std::string& reason, const std::string& name) {
    if (failure != nullptr) {
      failure->reason = reason + ": " + name;
      failure->path = name.empty() ? tree.root() : tree.PathOf(name);
    }
    return false;
  };
  auto failFromTree = [&](const std::string& reason, const std::string& name) {
    if (failure != nullptr) failure->problem = tree.problem();
    if (tree.problem() == platform::FileProblem::LinkInTheWay) {
      return fail("a link is in the way", name);
    }
    return fail(reason, name);
  };
  if (!tree.Open(destinationFolder)) {
    if (failure != nullptr) {
      failure->problem = tree.problem();
      failure->path = destinationFolder;
    }
    return fail("cannot open the destination", "");
  }
  platform::File in;
  uint64_t archiveLength = 0;
  InstallJournal scratch;  // names of temporary files when no journal is kept

  for (const std::shared_ptr<PackFile>& item : entries_) {
    const std::string& name = item->name;
    if (NameLeavesDestination(name)) return fail("name leaves the destination", name);
    // A name that cannot be created as it stands would fail half way, or
    // land on another entry's file.
    std::string why;
    if (!NameCanBeCreated(name, &why, item->IsFolder())) return fail(why, name);
    Kind kind;
    if (item->IsFolder()) {
      // An existing folder is used as it is, and so is a file of that name
      // (the first file inside fails); a folder that cannot be created shows
      // up at the first file inside it as well. A link is never used.
      if (!tree.Look(name, &kind)) {
        if (tree.problem() == platform::FileProblem::LinkInTheWay) {
          return failFromTree("", name);
        }
        continue;
      }
      if (kind == Kind::Link) {
        if (failure != nullptr) failure->problem = platform::FileProblem::LinkInTheWay;
        return fail("a link is in the way", name);
      }
      if (kind == Kind::Missing) {
        if (journal != nullptr) journal->NoteFolderAdded(name);
        tree.MakeFolder(name);
      }
      continue;
    }

    // The archive stays open from entry to entry; the data is found by name
    // as OpenEntry finds it.
    auto found = firstByName_.find(FoldName(name));
    if (found == firstByName_.end()) return fail("data not found", name);
    const PackFile& entry = *entries_[found->second];
    if (!in.IsOpen()) {
      if (!in.OpenRead(path_)) return fail("data not found", name);
      archiveLength = in.Length();
    }
    // The data must lie inside the archive before the target is touched.
    uint64_t start = static_cast<uint64_t>(startOffset) + entry.dataOffset;
    if (start + entry.dataSize > archiveLength) {
      return fail("data beyond the end of the archive", name);
    }

    if (!tree.Look(name, &kind)) return failFromTree("cannot create", name);
    if (kind == Kind::Link) {
      if (failure != nullptr) failure->problem = platform::FileProblem::LinkInTheWay;
      return fail("a link is in the way", name);
    }
    if (kind != Kind::File && kind != Kind::Missing) return fail("cannot create", name);

    // A new file is written at its name. An existing one is replaced by a
    // new file renamed over it, never rewritten in place: a second name of the
    // old file (a hard link elsewhere) keeps the old contents, and with a
    // journal the old file stays under a backup name until the end.
    const bool replacing = kind == Kind::File;
    std::string temp = name;
    std::string backup;
    if (replacing) {
      temp = (journal != nullptr ? *journal : scratch).SpareName(tree, name, "new");
      if (journal != nullptr) {
        backup = journal->SpareName(tree, name, "old");
        journal->NoteFileReplaced(name, temp, backup);
      }
    } else if (journal != nullptr) {
      journal->NoteFileAdded(name, "");
    }
    platform::File out;
    if (!tree.CreateNewFile(temp, out)) return failFromTree("cannot create", name);
    try {
      // The archive changed since its length was taken.
      if (out.CopyFrom(in, start, entry.dataSize) < entry.dataSize) {
        tree.RemoveFile(temp);
        return fail("data cut short", name);
      }
      // The data goes to the disk in the background; all files are made
      // durable together at the end.
      out.StartFlush();
      out.Close();
    } catch (const platform::FileError& error) {
      // A half-written file is removed, and the error names the file the
      // user will look for, not our temporary one.
      tree.RemoveFile(temp);
      if (error.path() != tree.PathOf(temp)) throw;
      throw platform::FileError(tree.PathOf(name), error.cause(), error.problem());
    }
    if (!replacing) continue;
    bool placed = backup.empty()
                      ? tree.Rename(temp, name, true)
                      : tree.Rename(name, backup, false) && tree.Rename(temp, name, false);
    if (!placed) {
      if (failure != nullptr) failure->problem = tree.problem();
      tree.RemoveFile(temp);
      return fail("cannot create", name);
    }
  }
  // What is reported as extracted is on the disk. With a journal that is
  // the journal's commit, which makes everything durable at once after the
  // caller has dropped what it no longer needs.
  if (journal == nullptr && !tree.MakeDurable()) {
    throw platform::FileError(tree.root(), "cannot make the files durable", tree.problem());
  }

  return true;
}

}  // namespace tovik

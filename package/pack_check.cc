/*
 * Checks a pack archive and gathers what it finds as lines of text. The overload taking a path
 * opens the file and hands it to the one taking an open file, which reads the index and weighs the
 * header against the file's length. A wrong magic, an unknown version or a file shorter than the
 * header ends the check there; other header faults are noted and the check goes on. CheckEntries
 * then walks the entries once in index order, remembering names by folded key, so a folder counts
 * only for entries that come after it.
 */
#include "package/pack_check.h"

#include <unordered_map>

#include "package/pack_archive.h"
#include "package/pack_names.h"
#include "package/pack_rules.h"
#include "platform/local_text.h"

namespace tovik {
namespace {

// Counts from 1, so index 0 reads as "entry 1".
std::string Describe(size_t index, const PackFile& entry) {
  return "entry " + std::to_string(index + 1) + " \"" +
         platform::OnOneLine(platform::LocalToUtf8Text(entry.name)) + "\"";
}

// The problems of the entries of an archive file of length bytes: the rules
// of every entry (package/pack_rules.h), and those for authors alone.
void CheckEntries(const std::vector<std::shared_ptr<PackFile>>& entries, uint64_t length,
                  std::vector<std::string>* problems) {
  // Keys of the names seen so far, and of the folders among them.
  std::unordered_map<std::string, size_t> seen;
  std::unordered_map<std::string, size_t> folders;
  for (size_t i = 0; i < entries.size(); ++i) {
    const PackFile& entry = *entries[i];
    std::string what = Describe(i, entry);
    // A field holding "a", 0, "b", 0 has nameLength 4 but a name of size 1, and 4 is not 2; an
    // unterminated "abc" gives 3 against 4.
    if (entry.nameLength != entry.name.size() + 1) {
      problems->push_back(what + ": the name field of " + std::to_string(entry.nameLength) +
                          " bytes does not end with its only 0 byte");
    }
    std::string why;
    switch (CheckPackEntryName(entry, &why)) {
      case EntryRule::Kept:
        break;
      case EntryRule::NameLeaves:
      case EntryRule::NameUncreatable:
      case EntryRule::DataBeyondEnd:
        problems->push_back(what + ": " + why);
        // A refused name enters neither map, and its parent and data go unchecked.
        continue;
    }
    std::string key = NameKey(entry.name);
    // emplace leaves an existing key alone, so a third entry of one name is also reported against
    // the first. Duplicates still go through the checks below.
    auto [earlier, added] = seen.emplace(key, i);
    if (!added) {
      problems->push_back(what + ": the same name as " +
                          Describe(earlier->second, *entries[earlier->second]));
    }
    std::string parent = ParentKey(entry.name);
    if (!parent.empty()) {
      auto folder = folders.find(parent);
      auto file = seen.find(parent);
      // A key in seen but not in folders belongs only to files so far.
      if (folder == folders.end() && file != seen.end()) {
        problems->push_back(what + ": its folder is a file in " +
                            Describe(file->second, *entries[file->second]));
      } else if (folder == folders.end()) {
        problems->push_back(what + ": its folder has no entry before it");
      } else if (ParentKey(entry.name, false) != NameKey(entries[folder->second]->name, false)) {
        // The reader finds the folder, but a file system that heeds letter
        // case does not.
        problems->push_back(what + ": its folder is spelled differently in " +
                            Describe(folder->second, *entries[folder->second]));
      }
    }
    if (entry.IsFolder()) {
      folders.emplace(key, i);
    } else {
      switch (CheckPackEntryData(entry, length)) {
        case EntryRule::Kept:
        case EntryRule::NameLeaves:
        case EntryRule::NameUncreatable:
          break;
        case EntryRule::DataBeyondEnd:
          problems->push_back(what + ": its data (" + std::to_string(entry.dataSize) +
                              " bytes at " + std::to_string(entry.dataOffset) +
                              ") ends beyond the end of the file (" + std::to_string(length) +
                              " bytes)");
          break;
      }
    }
  }
}

}  // namespace

std::vector<std::string> CheckPackArchive(const std::string& path) {
  platform::File file;
  if (!file.OpenRead(path)) return {"cannot open the archive"};
  return CheckPackArchive(file);
}

std::vector<std::string> CheckPackArchive(platform::File& file) {
  std::vector<std::string> problems;
  uint64_t length = file.Length();
  PackHeader header;
  std::vector<std::shared_ptr<PackFile>> entries;
  PackIndexStatus status = ReadPackIndex(file, 0, &header, &entries);
  if (status == PackIndexStatus::NotArchive) {
    problems.push_back("not a pack archive: it does not begin with \"AP\"");
    return problems;
  }
  if (status == PackIndexStatus::BadVersion) {
    problems.push_back("unknown version " + std::to_string(header.version) + " (only 1 is read)");
    return problems;
  }
  // Below 20 bytes the header fields are not all there, so comparing them would mean nothing.
  if (length < kPackHeaderSize) {
    problems.push_back("the header is cut short: the file has " + std::to_string(length) +
                       " bytes");
    return problems;
  }
  if (header.headerSize != kPackHeaderSize) {
    problems.push_back("header size is " + std::to_string(header.headerSize) + ", not 20");
  }
  // totalSize has 32 bits, so a file of 4 GiB or more cannot match it.
  if (header.totalSize != length) {
    problems.push_back("total size is " + std::to_string(header.totalSize) + " but the file has " +
                       std::to_string(length) + " bytes");
  }
  if (status == PackIndexStatus::Truncated) {
    problems.push_back("the index is cut short: " + std::to_string(header.entryCount) +
                       " entries announced, " + std::to_string(entries.size()) + " complete");
  }

  // Also runs after a truncated index, on the entries that were read whole. The archive starts at
  // offset 0, so the file's length is the limit for data offsets too.
  CheckEntries(entries, length, &problems);
  return problems;
}

}  // namespace tovik

// The pack archive: a flat, ordered list of folder and file entries named by
// paths relative to a destination folder, and its reader and extractor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/disk.h"
#include "platform/file.h"

namespace tovik {

class InstallJournal;

// A point in time as the archive stores it: eight 16-bit fields.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1 to 12
  uint16_t dayOfWeek = 0;  // 0 is Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// The fixed sizes of the format.
inline constexpr uint32_t kPackHeaderSize = 20;
inline constexpr uint32_t kPackEntryHeaderSize = 48;
inline constexpr uint32_t kPackVersion = 1;
inline constexpr uint8_t kPackFolderAttribute = 0x10;
inline constexpr uint8_t kPackFileAttribute = 0x20;

// One entry of the archive as read; never changed after reading.
struct PackFile {
  uint8_t attributes = 0;
  SystemTime firstTime;
  SystemTime secondTime;
  uint32_t dataSize = 0;
  uint32_t dataOffset = 0;
  uint32_t nameLength = 0;  // of the name field, its terminating 0 included
  std::string name;         // the field up to its first 0 byte

  [[nodiscard]] bool IsFolder() const { return (attributes & kPackFolderAttribute) != 0; }
};

// The archive header as stored.
struct PackHeader {
  uint8_t magic[4] = {};
  uint32_t headerSize = 0;
  uint32_t version = 0;
  uint32_t entryCount = 0;
  uint32_t totalSize = 0;
};

enum class PackIndexStatus {
  Ok,
  Truncated,   // the header, an entry header or a name ends early
  NotArchive,  // the magic is not "AP"
  BadVersion,  // the version is not 1
};

// The length of an archive that runs to the end of its file.
inline constexpr uint64_t kPackToFileEnd = UINT64_MAX;

// Reads the header at startOffset in the open file and then the entries it
// announces into entries (cleared first), as far as the file holds them and
// no further than length bytes from startOffset. Never allocates more than
// those bytes back: a count or a name length that the remaining bytes cannot
// hold ends the reading as Truncated.
[[nodiscard]] PackIndexStatus ReadPackIndex(platform::File& file, uint64_t startOffset,
                                            PackHeader* header,
                                            std::vector<std::shared_ptr<PackFile>>* entries,
                                            uint64_t length = kPackToFileEnd);

// Why an extraction stopped.
struct ExtractFailure {
  std::string reason;  // one line naming the entry, for the tools
  std::string path;    // program path of the item it stopped at; empty when none
  platform::FileProblem problem = platform::FileProblem::Other;
};

// The reader and extractor of one archive file.
class PackArchive {
 public:
  PackArchive() = default;

  // Reads the archive from range, which the caller keeps open while the
  // archive is used: nothing is opened again, and no index, name or data is
  // read outside the range.
  void SetRange(const platform::FileRange& range) { range_ = range; }
  // Names a file of the archive's own instead, opened by every read of the
  // index and by every extraction; startOffset and SetLength place the
  // archive inside it.
  void SetPath(const std::string& path) { path_ = path; }
  const std::string& path() const { return path_; }
  // For an archive that lies inside a larger file: its length from
  // startOffset. No index, name or data is read past its end; an entry whose
  // name or data runs past it is refused as one past the file's end is.
  void SetLength(uint64_t length) { length_ = length; }

  // Reads and checks the header and reads every entry into memory. False, with
  // no entries, when a named file cannot be opened, is no archive of version 1, or
  // ends before the last entry's name. A failing read throws FileError.
  [[nodiscard]] bool ReadIndex();

  // Opens the named archive file on file, finds the first entry whose name
  // equals name without regard to letter case and positions file at its
  // data. Empty, with file closed, when there is no such entry or the archive
  // cannot be opened (an archive read from a range has no name to open).
  std::shared_ptr<PackFile> OpenEntry(const std::string& name, platform::File& file) const;

  // Recreates every entry below destinationFolder through disk, in index
  // order. Stops with false at the first name that leaves the destination and
  // at the first file whose data cannot be found or read in full or whose
  // target cannot be created; what was written before stays. failure, when
  // given, then receives a one-line reason. Errors of the file layer pass through as FileError.
  // No link below the destination is ever followed: a link where a folder or
  // file of the archive goes stops the extraction. A file is written under a
  // new name and then renamed over the old one, never rewritten in place.
  [[nodiscard]] bool ExtractAll(platform::Disk& disk, const std::string& destinationFolder,
                                std::string* failure = nullptr) const;
  // The same, announcing every change in journal before it is made and
  // keeping replaced files under backup names, so that the journal can undo
  // the extraction. The files are made durable by the journal's Commit, not
  // here. writtenAs, when given, names files (by their entries' names) that
  // are written under another name below the destination instead.
  [[nodiscard]] bool ExtractAll(
      platform::Disk& disk, const std::string& destinationFolder, InstallJournal* journal,
      ExtractFailure* failure,
      const std::unordered_map<std::string, std::string>* writtenAs = nullptr) const;

  const std::vector<std::shared_ptr<PackFile>>& entries() const { return entries_; }
  uint32_t entryCount() const { return entryCount_; }
  uint32_t totalSize() const { return totalSize_; }

  // Position of the archive's first byte in the file; every offset counts from here.
  uint32_t startOffset = 0;

 private:
  // The archive's first byte in its file and its length from there.
  uint64_t Start() const { return range_.file != nullptr ? range_.offset : startOffset; }
  uint64_t Length() const { return range_.file != nullptr ? range_.size : length_; }

  std::vector<std::shared_ptr<PackFile>> entries_;
  platform::FileRange range_;
  std::string path_;
  uint64_t length_ = kPackToFileEnd;
  uint32_t entryCount_ = 0;
  uint32_t totalSize_ = 0;
  // The first entry for each folded name, so that a lookup costs no scan.
  std::unordered_map<std::string, size_t> firstByName_;
};

}  // namespace tovik

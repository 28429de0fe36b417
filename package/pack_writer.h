// Making pack archives: the entries are gathered first (from a folder tree on
// disk or one by one), then the archive is written in one go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/pack_archive.h"

namespace tovik {

// The UTC calendar time of a moment given in seconds and nanoseconds since
// 1970-01-01 UTC. Moments before the year 0 or after the year 32767 are taken
// as the first or last millisecond of those years.
SystemTime SystemTimeFromUnix(int64_t seconds, int32_t nanoseconds);

// The time stamp that AddTree gives both stamps of every entry unless told
// another: 1980-01-01 00:00:00.000 UTC. The files' own times are never
// packed, since a copy of the folder (to another disk, another system) gets
// new ones, and the installer applies none of them.
inline constexpr SystemTime kPackFixedStamp{1980, 1, 2, 1, 0, 0, 0, 0};

// The stamp that the tools pack with: the moment that SOURCE_DATE_EPOCH
// gives (decimal seconds since 1970-01-01 UTC, the convention of
// reproducible builds) when it is set, else kPackFixedStamp. False, with a
// one-line error, when it is set to anything but such a number.
[[nodiscard]] bool PackStampFromEnvironment(SystemTime* stamp, std::string* error);

class PackWriter {
 public:
  // Appends a folder entry named name (program path, relative).
  void AddFolder(const std::string& name, const SystemTime& firstTime,
                 const SystemTime& secondTime);
  // Appends a file entry whose data is the content of the file at sourcePath,
  // expected to hold size bytes when the archive is written.
  void AddFile(const std::string& name, const std::string& sourcePath, uint64_t size,
               const SystemTime& firstTime, const SystemTime& secondTime);

  // The time stamp of the entries that AddTree appends from now on.
  void SetTreeStamp(const SystemTime& stamp) { treeStamp_ = stamp; }

  // Appends an entry for the folder at folderPath, named name, and then its
  // contents depth-first, every folder before the items inside it, the items
  // of a folder in the byte order of their names in the local code page
  // (Shift_JIS), whatever order the file system lists them in. Both time
  // stamps of every entry are the tree stamp (kPackFixedStamp unless
  // SetTreeStamp said otherwise), so that the archive holds nothing of the
  // machine that packs it. False,
  // with a one-line error in UTF-8, at a link, at an item that is neither a
  // file nor a folder, at an unreadable folder or file, at a name that the
  // local code page cannot hold or that holds a backslash, at a name that
  // extraction could not create (NameCanBeCreated), and at two names of one
  // folder that differ only in letter case.
  [[nodiscard]] bool AddTree(const std::string& folderPath, const std::string& name,
                             std::string* error);

  // AddTree for the folder that an author named by nativeFolder (a native
  // path, relative or absolute, in any language): the top entry is named by
  // the folder's own name as the file system stores it, "." and ".." and
  // links resolved and the letter case as stored, not as typed. Only that
  // name must fit the local code page; the path above it may hold anything.
  [[nodiscard]] bool AddFolderTree(const std::string& nativeFolder, std::string* error);

  // The program path of the file or folder gathered that a file written at
  // path (a program path) would replace or land in: the gathered file that
  // path leads to (links followed, a second name of it included), or the
  // gathered folder that holds path (*folder tells which). Empty when there
  // is none; so an archive is never written over what it packs, nor inside it.
  std::string GatheredItemAt(const std::string& path, bool* folder = nullptr) const;

  // Writes the archive to archivePath through a platform::FileReplacement:
  // under a new name in the same folder, renamed at the end, so that a
  // failure (a source that changed, a full disk) leaves no archive behind and
  // an older one in place. False, with a one-line error in UTF-8, on any
  // failure.
  // Replacements that a killed writer left there are removed first.
  [[nodiscard]] bool Write(const std::string& archivePath, std::string* error) const;

  // Writes the archive at out's position, the files' data through a bounded
  // buffer, and makes nothing durable: for an archive that is read again at
  // once and then thrown away. shownPath names out in errors. False, with a
  // one-line error in UTF-8, for an archive larger than the format holds and
  // a file that cannot be read or changed its size since it was added (no
  // archive that disagrees with its index is ever completed). Errors of
  // writing throw FileError.
  [[nodiscard]] bool WriteTo(platform::File& out, const std::string& shownPath,
                             std::string* error) const;

  size_t size() const { return items_.size(); }

 private:
  struct Item {
    std::string name;
    bool folder = false;
    std::string sourcePath;  // a folder's too, when AddTree found it
    uint64_t size = 0;
    SystemTime firstTime;
    SystemTime secondTime;
  };
  std::vector<Item> items_;
  SystemTime treeStamp_ = kPackFixedStamp;
};

}  // namespace tovik

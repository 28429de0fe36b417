// Which file or folder a path names, links followed, so that two paths can be
// told to lead to one item: the authors' tools refuse an output that is one
// of their inputs, whatever names and links lead to it.
#pragma once

#include <cstdint>
#include <string>

namespace tovik::platform {

// What tells an item apart from every other one of the machine while it
// exists: on Linux its device and inode; on Windows the serial number of its
// volume and its file index.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file or folder at path (a program path), links (on
// Windows, reparse points) followed; false when nothing can be reached there.
// Nothing is read, so a FIFO or a device cannot block.
[[nodiscard]] bool GetFileIdentity(const std::string& path, FileIdentity* identity);

// True when both program paths lead to one existing item, links followed: a
// second name (a hard link), a link, another spelling of the path.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace tovik::platform

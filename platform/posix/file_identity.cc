/*
 * Identifies a file by device and inode number; stat follows links, so a link gives its target's
 * identity, and hard links share one.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

#include "platform/file.h"

namespace tovik::platform {

bool GetFileIdentity(const std::string& path, FileIdentity* identity) {
  const std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) return false;
  identity->volume = static_cast<uint64_t>(st.st_dev);
  identity->index = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace tovik::platform

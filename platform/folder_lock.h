// A lock that lives in a folder: held on a lock file there, so that every
// process that reaches the folder meets it, whatever account it runs as and
// whatever user-wide locks it holds. A named mutex is per user (and on
// Windows per session), and a folder may be shared by accounts that share no
// such mutex.
//
// The lock file is outside input: anyone who can write the folder may have
// put something in its place. It is opened for reading only, without
// following a link, and taken only when it is a regular file with one name;
// it is never truncated or written. A missing one is made readable by every
// account (0644 on Linux, whatever the maker's umask; on Windows the
// folder's inherited permissions), because taking the lock needs only the
// right to read the file, and an installer of another account must be able
// to open the file the first one made.
//
// On Linux: flock(LOCK_EX | LOCK_NB) on the file, opened close-on-exec; a
// lock file that was replaced between the open and the lock is opened again.
// On Windows: CreateFileW without FILE_SHARE_DELETE, so that the file cannot
// be removed while it is open (a new one is made hidden), and LockFileEx on
// its first byte, exclusive and failing at once. The system frees the lock
// when its holder closes the file or ends, however it ends.
#pragma once

#include <memory>
#include <string>

namespace tovik::platform {

enum class FolderLockResult {
  Taken,       // this process holds the lock now
  Held,        // another holder has it
  Unavailable  // no lock file could be opened, or what lies there is no lock file
};

// Holds the lock while it lives.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// Takes the lock of the file name (a plain name, no separator) in folder (a
// program path ending in its separator), without waiting. Null unless
// *result is Taken.
std::unique_ptr<FolderLock> LockFolder(const std::string& folder, const std::string& name,
                                       FolderLockResult* result);

}  // namespace tovik::platform

#include "platform/folder_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace tovik::platform {
namespace {

class FlockFolderLock : public FolderLock {
 public:
  explicit FlockFolderLock(int fd) : fd_(fd) {}
  ~FlockFolderLock() override { close(fd_); }  // which frees the lock

 private:
  int fd_;
};

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Opens the lock file name in folder, making it when it is missing; -1 when
// neither can be done. O_NONBLOCK keeps a FIFO put in its place from holding
// the open up.
int OpenLockFile(int folder, const char* name) {
  // Another installer may make the file between the two opens; a few turns
  // settle that.
  for (int turn = 0; turn < 4; ++turn) {
    int fd = openat(folder, name, kOpenFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = openat(folder, name, kOpenFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      // The maker's umask must not keep other accounts from opening it.
      (void)fchmod(fd, 0644);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::unique_ptr<FolderLock> LockFolder(const std::string& folder, const std::string& name,
                                       FolderLockResult* result) {
  *result = FolderLockResult::Unavailable;
  std::string nativeFolder = NativePath(folder);
  std::string nativeName = NativePath(name);
  if (nativeFolder.empty() || nativeName.empty() || nativeName.find('/') != std::string::npos) {
    return nullptr;
  }
  // The folder itself is the one the caller names, links on its way included.
  int dir = open(nativeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return nullptr;
  for (int turn = 0; turn < 4; ++turn) {
    int fd = OpenLockFile(dir, nativeName.c_str());
    if (fd < 0) break;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1) {
      close(fd);
      break;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) *result = FolderLockResult::Held;
      close(fd);
      break;
    }
    // A file removed (or replaced) after the open is no longer the one that
    // the next installer opens: its lock would keep nobody out.
    struct stat named;
    if (fstatat(dir, nativeName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(status, named)) {
      close(dir);
      *result = FolderLockResult::Taken;
      return std::make_unique<FlockFolderLock>(fd);
    }
    close(fd);
  }
  close(dir);
  return nullptr;
}

}  // namespace tovik::platform

#include "platform/replace_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/replace_file_common.h"

namespace tovik::platform {
namespace {

std::atomic<unsigned> tempCounter{0};

// A link is followed, so that the link stays and the file it names changes.
std::string ResolveLink(const std::string& native) {
  struct stat st;
  if (lstat(native.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return native;
  char* real = realpath(native.c_str(), nullptr);
  if (real == nullptr) return native;
  std::string resolved(real);
  free(real);
  return resolved;
}

std::string FolderOf(const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

// The temporary file of a replacement is ".<name>.~<pid>-<n>" beside the
// file: hidden, named after the file it replaces and the process that wrote
// it, so that what a writer that died left behind can be recognised.
constexpr size_t kNameKept = 100;

std::string TempPrefix(const std::string& name) {
  // A long name is cut so that the temp name stays within the name limit.
  // Built by appending: GCC 12 at -O3 misreads "." + std::string as an
  // overlapping copy (a false -Wrestrict).
  std::string prefix = ".";
  prefix.append(name, 0, kNameKept);
  prefix += ".~";
  return prefix;
}

// Creates a new hidden file beside target. The name is built from the
// process and a counter and created exclusively, so that two writers never
// share one; the umask applies to it as to any new file.
int CreateTempBeside(const std::string& target, std::string* tempPath) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate =
        folder + TempPrefix(name) + std::to_string(getpid()) + "-" + std::to_string(++tempCounter);
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *tempPath = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Reads a list or a value of extended attributes with call, which fills a
// buffer as the xattr calls do; the size may change between the calls.
bool ReadXattr(const std::function<ssize_t(char*, size_t)>& call, std::string* out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = call(nullptr, 0);
    if (size < 0) return false;
    std::string buffer(static_cast<size_t>(size), '\0');
    ssize_t got = call(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      *out = std::move(buffer);
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find('\0', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Gives the new file (fd) the owner, group, mode and extended attributes
// (access control lists among them) of the old one; false when any of them
// cannot be kept, as for a writer that may not hand a file to another owner.
bool KeepAttributes(const std::string& oldPath, const struct stat& old, int fd) {
  struct stat now;
  if (fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }

  // A file system without extended attributes has none to keep.
  std::string oldList, newList;
  bool oldHas =
      ReadXattr([&](char* b, size_t n) { return llistxattr(oldPath.c_str(), b, n); }, &oldList);
  if (!oldHas && errno != ENOTSUP) return false;
  bool newHas = ReadXattr([&](char* b, size_t n) { return flistxattr(fd, b, n); }, &newList);
  if (!newHas && errno != ENOTSUP) return false;
  std::vector<std::string> oldNames = SplitNames(oldList);
  for (const std::string& name : oldNames) {
    std::string value;
    if (!ReadXattr(
            [&](char* b, size_t n) { return lgetxattr(oldPath.c_str(), name.c_str(), b, n); },
            &value) ||
        fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  // What the new file got from its folder alone (a default access control
  // list) is not the old file's.
  for (const std::string& name : SplitNames(newList)) {
    if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
        fremovexattr(fd, name.c_str()) != 0) {
      return false;
    }
  }

  // The mode comes last: a change of owner clears the set-id bits, and an
  // access control list sets the group bits.
  if (fchmod(fd, old.st_mode & 07777) != 0 || fstat(fd, &now) != 0) return false;
  return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
         (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Makes the rename itself durable. The file is already replaced when this
// runs, so a failure here changes nothing that a caller could act on.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string Cause(const std::string& what) { return what + ": " + std::strerror(errno); }

// True when nothing is at target (native, links resolved) or a file that a
// replacement may replace now, *old and *existed then telling what is there;
// else false, with errno set and cause telling why. The use of a file by
// another program never stops a rename over it, and its locks are advisory,
// so only the file's own state counts.
bool OldFileReplaceable(const std::string& target, struct stat* old, bool* existed,
                        std::string* cause) {
  *existed = stat(target.c_str(), old) == 0;
  if (!*existed) {
    if (errno == ENOENT) return true;
    *cause = Cause("cannot be looked at");
    return false;
  }
  if (!S_ISREG(old->st_mode)) {
    errno = EISDIR;
    *cause = "not a regular file";
    return false;
  }
  // The rename would replace a file that its writer may not write, so the
  // right to write it is asked for first.
  if ((old->st_mode & 0222) == 0) {
    errno = EROFS;
    *cause = "the file is read-only";
    return false;
  }
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    *cause = Cause("cannot be written");
    return false;
  }
  return true;
}

}  // namespace

FileReplacement::FileReplacement(std::string path, std::optional<unsigned> mode)
    : path_(std::move(path)), mode_(mode) {}

FileReplacement::~FileReplacement() {
  if (newPath_.empty()) return;
  if (file_.fd_ >= 0) {
    close(static_cast<int>(file_.fd_));
    file_.fd_ = -1;
  }
  unlink(newPath_.c_str());
}

bool FileReplacement::Fail(const std::string& cause) {
  problem_ = LastFileProblem();
  cause_ = cause;
  if (!newPath_.empty()) {
    if (file_.fd_ >= 0) close(static_cast<int>(file_.fd_));
    file_.fd_ = -1;
    unlink(newPath_.c_str());
    newPath_.clear();
  }
  return false;
}

bool FileReplacement::Begin() {
  target_ = ResolveLink(NativePath(path_));
  errno = ENOENT;
  if (target_.empty()) return Fail("no such file");

  struct stat old;
  bool existed = false;
  std::string cause;
  if (!OldFileReplaceable(target_, &old, &existed, &cause)) return Fail(cause);

  int fd = CreateTempBeside(target_, &newPath_);
  if (fd < 0) return Fail(Cause("cannot be created"));
  file_.fd_ = fd;
  file_.path_ = path_;  // a failing write names the file the caller knows
  file_.written_ = true;

  if (existed && !KeepAttributes(target_, old, fd)) {
    return Fail(Cause("its owner, mode or attributes cannot be kept"));
  }
  if (mode_ && fchmod(fd, *mode_ & 07777) != 0) return Fail(Cause("its mode cannot be set"));
  return true;
}

bool FileReplacement::Commit() {
  if (newPath_.empty() || file_.fd_ < 0) {
    errno = EBADF;
    return Fail("nothing to replace it with");
  }
  int fd = static_cast<int>(file_.fd_);
  if (fsync(fd) != 0) return Fail(Cause("flush failed"));
  // close() reports write errors that some file systems keep until then.
  file_.fd_ = -1;
  if (close(fd) != 0) return Fail(Cause("write failed"));
  if (rename(newPath_.c_str(), target_.c_str()) != 0) {
    return Fail(Cause("cannot be replaced"));
  }
  newPath_.clear();
  SyncFolder(FolderOf(target_));
  return true;
}

std::string FileReplacement::newPath() const {
  return newPath_.empty() ? std::string() : ProgramPath(newPath_);
}

bool CheckReplaceable(const std::string& path) {
  const std::string target = ResolveLink(NativePath(path));
  if (target.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat old;
  bool existed = false;
  std::string cause;
  return OldFileReplaceable(target, &old, &existed, &cause);
}

int RemoveStaleReplaceTemps(const std::string& path) {
  const std::string target = ResolveLink(NativePath(path));
  if (target.empty()) return 0;
  size_t slash = target.rfind('/');
  std::string prefix = TempPrefix(slash == std::string::npos ? target : target.substr(slash + 1));
  int dirFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return 0;
  }
  std::vector<std::string> stale;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    pid_t writer = static_cast<pid_t>(ReplacementWriter(name.substr(prefix.size()), INT_MAX));
    // A process that runs, even one of another user (EPERM), may be writing.
    if (writer == 0 || kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      stale.push_back(name);
    }
  }
  int removed = 0;
  for (const std::string& name : stale) {
    if (unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace tovik::platform

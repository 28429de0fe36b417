#include "platform/file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/crc32.h"

namespace tovik::platform {
namespace {

std::string Cause(int error) { return std::strerror(error); }

FileProblem ProblemOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return FileProblem::DiskFull;
    case EFBIG:
      return FileProblem::TooLarge;
    case EACCES:
    case EPERM:
      return FileProblem::AccessDenied;
    case EROFS:
      return FileProblem::ReadOnly;
    case ELOOP:
      return FileProblem::LinkInTheWay;
    case ENOENT:
    case ENOTDIR:
      return FileProblem::NotFound;
    case EBADMSG:
      return FileProblem::Unreadable;
    case ENOTEMPTY:
      return FileProblem::NotEmpty;
    case EIO:
      return FileProblem::IoError;
    case ETXTBSY:
    case EBUSY:
      return FileProblem::InUse;
    default:
      return FileProblem::Other;
  }
}

// Throws the error of the call that just failed.
[[noreturn]] void ThrowLast(const std::string& path, const std::string& what) {
  // Copied first, because building the message below may allocate and change errno.
  int error = errno;
  throw FileError(path, what + ": " + Cause(error), ProblemOf(error));
}

int Fd(intptr_t fd) { return static_cast<int>(fd); }

}  // namespace

// Meaningful only right after a failed call, before anything else touches errno.
FileProblem LastFileProblem() { return ProblemOf(errno); }

void SetLastFileProblem(FileProblem problem) {
  switch (problem) {
    case FileProblem::DiskFull:
      errno = ENOSPC;
      return;
    case FileProblem::TooLarge:
      errno = EFBIG;
      return;
    case FileProblem::AccessDenied:
      errno = EACCES;
      return;
    case FileProblem::ReadOnly:
      errno = EROFS;
      return;
    case FileProblem::LinkInTheWay:
      errno = ELOOP;
      return;
    case FileProblem::NotFound:
      errno = ENOENT;
      return;
    case FileProblem::IoError:
      errno = EIO;
      return;
    case FileProblem::InUse:
      errno = ETXTBSY;
      return;
    case FileProblem::Unreadable:
      errno = EBADMSG;
      return;
    case FileProblem::NotEmpty:
      errno = ENOTEMPTY;
      return;
    case FileProblem::Other:
      break;
  }
  errno = EINVAL;
}

// A close error is dropped here, since a destructor must not throw; a writer that wants to know
// calls Close first.
File::~File() {
  if (fd_ >= 0) ::close(Fd(fd_));
}

bool File::Open(const std::string& path, int how) {
  if (fd_ >= 0) {
    ::close(Fd(fd_));
    fd_ = -1;
  }
  written_ = false;
  std::string native = NativePath(path);
  if (native.empty()) return false;
  // O_NONBLOCK keeps a FIFO from blocking the open; anything but a regular
  // file is refused right after. A new file of OpenCreateNew is the user's
  // alone from its first moment: a mode given later would leave a moment in
  // which another user could open it for writing.
  const mode_t mode = (how & O_EXCL) != 0 ? 0600 : 0666;
  int fd;
  do {
    fd = ::open(native.c_str(), how | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  // The umask may take bits away, never add them; an exact mode is set all
  // the same, so that the file is what a later check expects.
  if ((how & O_EXCL) != 0 && ::fchmod(fd, mode) != 0) {
    int error = errno;
    ::close(fd);
    (void)::unlink(native.c_str());
    errno = error;
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  path_ = path;
  return true;
}

bool File::OpenRead(const std::string& path) { return Open(path, O_RDONLY); }

// An existing file is emptied in place rather than replaced, so it keeps its permissions, and
// other hard links to it see the new contents.
bool File::OpenCreate(const std::string& path) {
  // Truncation waits until the target is known to be a regular file. An
  // empty file is not truncated: on ext4 truncating makes its close write the
  // whole new contents out at once.
  if (!Open(path, O_WRONLY | O_CREAT)) return false;
  struct stat st;
  // A size of 0 skips ftruncate altogether; a size of 10 cuts the file to 0. If either call fails,
  // the file is closed again and written_ stays false.
  if (::fstat(Fd(fd_), &st) != 0 || (st.st_size != 0 && ::ftruncate(Fd(fd_), 0) != 0)) {
    ::close(Fd(fd_));
    fd_ = -1;
    return false;
  }
  written_ = true;
  return true;
}

// O_EXCL makes the open fail when the name is taken, even by a link that leads nowhere, so there
// is never old content to truncate.
bool File::OpenCreateNew(const std::string& path) {
  if (!Open(path, O_WRONLY | O_CREAT | O_EXCL)) return false;
  written_ = true;
  return true;
}

bool File::OpenAppend(const std::string& path) {
  // Without O_NOFOLLOW, O_CREAT through a dangling link would create the
  // file that the link names, wherever that is.
  if (!Open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW)) return false;
  written_ = true;
  return true;
}

void File::Seek(uint64_t offset) {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  // off_t is signed: an offset of 2^63 would turn negative in the cast, so the range is checked
  // before lseek sees it.
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      ::lseek(Fd(fd_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw FileError(path_, "cannot seek to " + std::to_string(offset));
  }
}

uint64_t File::Length() {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  struct stat st;
  // Asking fstat leaves the read and write position where it is, which seeking to the end would
  // not.
  if (::fstat(Fd(fd_), &st) != 0) ThrowLast(path_, "cannot read the length");
  return static_cast<uint64_t>(st.st_size);
}

// Repeats short reads until count bytes are there, so a result below count means that the file
// ended. An error throws even when some bytes have already arrived.
size_t File::Read(void* buffer, size_t count) {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(Fd(fd_), p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLast(path_, "read failed");
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Repeats short writes until all is written. When it throws, part of the data may already be in
// the file and the position has moved past it.
void File::Write(const void* data, size_t count) {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(Fd(fd_), p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowLast(path_, "write failed");
    }
    // Without this, a write that makes no progress would repeat forever.
    if (n == 0) throw FileError(path_, "write failed: nothing was written");
    done += static_cast<size_t>(n);
  }
}

void File::Flush() {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  // A file opened only for reading has no data of its own to sync.
  if (!written_) return;
  // Some file systems cannot sync at all; only a real failure counts.
  if (::fdatasync(Fd(fd_)) != 0 && errno != EINVAL && errno != EROFS) {
    ThrowLast(path_, "flush failed");
  }
}

uint64_t File::CopyFrom(File& in, uint64_t offset, uint64_t count, uint32_t* crc) {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  if (in.fd_ < 0) throw FileError(in.path_, "file is not open");
  uint64_t done = 0;
  bool inKernel = crc == nullptr;
  if (crc != nullptr) *crc = 0;
  while (done < count) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, 1u << 30));
    ssize_t n = -1;
    if (inKernel) {
      auto from = static_cast<off_t>(offset + done);
      n = ::copy_file_range(Fd(in.fd_), &from, Fd(fd_), nullptr, want, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Kernels and file systems that cannot copy these two files: the
        // bytes go through a buffer instead, from where the copy stopped.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF) {
          inKernel = false;
          continue;
        }
        ThrowLast(path_, "write failed");
      }
    } else {
      char chunk[64 * 1024];
      in.Seek(offset + done);
      size_t got = in.Read(chunk, std::min(want, sizeof chunk));
      if (crc != nullptr) *crc = Crc32(chunk, got, *crc);
      Write(chunk, got);
      n = static_cast<ssize_t>(got);
    }
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  return done;
}

void File::StartFlush() {
  if (fd_ < 0) throw FileError(path_, "file is not open");
  // Nothing to do here: FolderTree::MakeDurable syncs the file system once,
  // which writes this file's data with all the others. Starting writeback
  // per file (sync_file_range) was measured to double the time of an
  // extraction of many small files.
}

// The fields are reset before the close, so the object counts as closed even when this throws, and
// a second call does nothing. Only a written file reports a failed close, since only there can it
// mean lost data.
void File::Close() {
  if (fd_ < 0) return;
  int fd = Fd(fd_);
  fd_ = -1;
  bool written = written_;
  written_ = false;
  // The descriptor is gone after close whatever it returns, so it is never
  // closed twice; EINTR is no failure here.
  if (::close(fd) != 0 && written && errno != EINTR) {
    ThrowLast(path_, "close failed");
  }
}

// Looks at the item itself, so a link counts as existing even when its target is gone. False can
// also mean that the item could not be examined.
bool PathExists(const std::string& path) {
  std::string native = NativePath(path);
  struct stat st;
  return !native.empty() && ::lstat(native.c_str(), &st) == 0;
}

bool CreateFolder(const std::string& path) {
  std::string native = NativePath(path);
  return !native.empty() && ::mkdir(native.c_str(), 0777) == 0;
}

bool RemoveEmptyFolder(const std::string& path) {
  std::string native = NativePath(path);
  return !native.empty() && ::rmdir(native.c_str()) == 0;
}

bool RemoveFile(const std::string& path) {
  std::string native = NativePath(path);
  return !native.empty() && ::unlink(native.c_str()) == 0;
}

// Makes a hard link, which fails when the target name exists or lies on another file system. With
// flags 0 a symbolic link given as the source is linked itself, not followed.
bool LinkFile(const std::string& from, const std::string& to) {
  std::string nativeFrom = NativePath(from);
  std::string nativeTo = NativePath(to);
  return !nativeFrom.empty() && !nativeTo.empty() &&
         ::linkat(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), 0) == 0;
}

// An existing file at the target is replaced in one step, without an error.
bool RenameFile(const std::string& from, const std::string& to) {
  std::string nativeFrom = NativePath(from);
  std::string nativeTo = NativePath(to);
  return !nativeFrom.empty() && !nativeTo.empty() &&
         ::rename(nativeFrom.c_str(), nativeTo.c_str()) == 0;
}

namespace {

constexpr char kTempPrefix[] = "~tovik-";

// TMPDIR counts only when it is set and not empty. Trailing slashes go, so "/var/tmp//" becomes
// "/var/tmp", while "/" alone stays.
std::string TempFolder() {
  const char* dir = ::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

std::string TempFolderPath() { return ProgramPath(TempFolder()); }

size_t LongestPath() { return PATH_MAX; }

std::string MakeTempFileName() {
  std::string folder = TempFolder();
  if (folder.back() != '/') folder.push_back('/');
  std::string native = folder + kTempPrefix + std::to_string(::getpid()) + "-XXXXXX";
  int fd = ::mkostemp(native.data(), O_CLOEXEC);
  if (fd < 0) return std::string();
  ::close(fd);
  // Only a backslash in the folder's name gives a path that leads elsewhere,
  // so such a folder gives no name at all.
  std::string path;
  if (!FaithfulProgramPath(native, &path)) {
    ::unlink(native.c_str());
    return std::string();
  }
  return path;
}

void RemoveStaleTempFiles() {
  int dir = ::open(TempFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // From here the listing owns the descriptor, and closedir closes it; only when this call fails
  // must it be closed by hand.
  DIR* listing = ::fdopendir(dir);
  if (listing == nullptr) {
    ::close(dir);
    return;
  }
  // sizeof counts the closing zero byte: 8 - 1 leaves the 7 characters to compare.
  const size_t prefix = sizeof kTempPrefix - 1;
  std::vector<std::string> stale;
  while (struct dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kTempPrefix, prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name + prefix, &end, 10);
    // "~tovik-1234-aB3xYz" gives 1234 with end at the dash. Zero and negative numbers must not
    // pass, because kill takes them for process groups.
    if (end == name + prefix || *end != '-' || pid <= 0) continue;
    // Only the user's own files, and only those of processes that are gone.
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid()) {
      continue;
    }
    // Signal 0 sends nothing and only asks whether the process exists. Any error but ESRCH, such
    // as EPERM for another user's process, leaves the file alone, as does an id that a new process
    // has taken over.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Copied, because the next readdir may overwrite the entry, and removed only after the loop so
    // that the folder does not change while it is being listed.
    stale.push_back(name);
  }
  for (const std::string& name : stale) ::unlinkat(dir, name.c_str(), 0);
  ::closedir(listing);
}

bool IsAbsolutePath(const std::string& path) {
  std::string native = NativePath(path);
  return !native.empty() && native[0] == '/';
}

bool StoredName(const std::string& path, std::string* nativeName) {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  char* resolved = ::realpath(native.c_str(), nullptr);
  if (resolved == nullptr) return false;
  std::string whole = resolved;
  ::free(resolved);
  *nativeName = whole.substr(whole.rfind('/') + 1);
  return true;
}

FolderStatus FolderStatusOf(const std::string& path) {
  std::string native = NativePath(path);
  if (native.empty()) {
    errno = ENOENT;
    return FolderStatus::Missing;
  }
  // "file/" would read as missing: the name is looked at without the
  // separator, and stat follows a link either way.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? FolderStatus::Folder : FolderStatus::NotAFolder;
  }
  // A dangling link names nothing; a file on the way leaves no folder there.
  return errno == ENOENT || errno == ENOTDIR ? FolderStatus::Missing : FolderStatus::Unknown;
}

// Describes a link itself, not its target. The caller's info is filled only on success.
bool GetItemInfo(const std::string& path, ItemInfo* info) {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  struct statx sx;
  if (::statx(AT_FDCWD, native.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0) {
    return false;
  }
  mode_t mode = sx.stx_mode;
  info->kind = S_ISREG(mode)   ? ItemInfo::Kind::File
               : S_ISDIR(mode) ? ItemInfo::Kind::Folder
               : S_ISLNK(mode) ? ItemInfo::Kind::Link
                               : ItemInfo::Kind::Other;
  info->size = sx.stx_size;
  info->modifiedSeconds = sx.stx_mtime.tv_sec;
  info->modifiedNanoseconds = static_cast<int32_t>(sx.stx_mtime.tv_nsec);
  // Not every file system records a creation time; where the mask lacks it, the modification time
  // stands in.
  if (sx.stx_mask & STATX_BTIME) {
    info->createdSeconds = sx.stx_btime.tv_sec;
    info->createdNanoseconds = static_cast<int32_t>(sx.stx_btime.tv_nsec);
  } else {
    info->createdSeconds = info->modifiedSeconds;
    info->createdNanoseconds = info->modifiedNanoseconds;
  }
  return true;
}

// Gives the names as the file system stores them, unsorted and not converted to program form. If
// the folder cannot be opened the caller's list is untouched; if reading breaks off, it holds the
// names read so far and the result is false.
bool ListFolder(const std::string& path, std::vector<std::string>* nativeNames) {
  std::string native = NativePath(path);
  if (native.empty()) return false;
  int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  nativeNames->clear();
  bool ok = true;
  for (;;) {
    // readdir returns null both at the end and on an error, and only a changed errno tells them
    // apart.
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    nativeNames->push_back(entry->d_name);
  }
  ::closedir(dir);
  return ok;
}

}  // namespace tovik::platform

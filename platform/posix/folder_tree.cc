/*
 * Works on files and folders below one opened root folder, naming them by relative paths. An
 * operation on a name first walks to its parent folder step by step, refusing links, and then acts
 * on the last part relative to that folder's descriptor. The root must be opened first. The
 * descriptor of the last parent walked to is kept for the next call, so a later walk may close it.
 * Failures return false or -1 and leave their reason in problem_, which is taken from errno.
 */
#include "platform/folder_tree.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/path_split.h"

namespace tovik::platform {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// The native names that a relative program path steps down through; false
// for ".." and for a zero byte, which no name holds.
bool NativeComponents(std::string_view name, std::vector<std::string>* parts) {
  // The search for a zero byte comes first because the parts are later passed on with c_str(),
  // which would cut a name short there.
  parts->clear();
  std::vector<std::string_view> steps;
  if (name.find('\0') != std::string_view::npos || !StepsBelow(name, &steps)) return false;
  for (std::string_view step : steps) parts->push_back(NativePath(std::string(step)));
  return true;
}

// Opens a folder below dir without following a link.
int OpenFolderAt(int dir, const char* name) {
  int fd;
  do {
    fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
    // Tell a link from a file: only the first is someone leading us elsewhere.
    struct stat st;
    // The fstatat below may overwrite errno, so the reason the open failed is kept for the case
    // where no link is found.
    int saved = errno;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
    } else {
      errno = saved == ELOOP ? ELOOP : ENOTDIR;
    }
  }
  return fd;
}

}  // namespace

FolderTree::~FolderTree() {
  if (cachedHandle_ >= 0) ::close(Fd(cachedHandle_));
  if (rootHandle_ >= 0) ::close(Fd(rootHandle_));
}

// Reads errno, so it must run before any call that could change it. The constant false lets
// callers fail and return in one statement.
bool FolderTree::Fail() {
  problem_ = LastFileProblem();
  return false;
}

bool FolderTree::Open(const std::string& root) {
  std::string native = NativePath(root);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) {
    errno = ENOENT;
    return Fail();
  }
  // The new root is opened before the old one is closed, so a failed call leaves the tree on its
  // former root. Links are followed here, unlike in the steps below the root.
  int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail();
  if (rootHandle_ >= 0) ::close(Fd(rootHandle_));
  if (cachedHandle_ >= 0) ::close(Fd(cachedHandle_));
  // cachedFolder_ is relative to the root, so a cached handle from the old root would match the
  // same name under the new one.
  cachedHandle_ = -1;
  cachedFolder_.clear();
  rootHandle_ = fd;
  // Only a whole backslash goes: the last byte of a double-byte character
  // ("ソ" is 83 5C) may be the backslash's.
  root_ = root;
  while (!root_.empty() && LastCharIs(root_, '\\')) root_.pop_back();
  return true;
}

std::string FolderTree::PathOf(std::string_view name) const {
  return root_ + "\\" + std::string(name);
}

// Returns the folder that holds the last part of name and puts that part in leaf: for the parts a,
// b, c it opens a, then b in it, and leaf is c. The handle stays the tree's own, so callers must
// not close it, and a later call for another folder may. On -1 problem_ is already set, so callers
// just return.
intptr_t FolderTree::OpenParent(std::string_view name, std::string* leaf) {
  std::vector<std::string> parts;
  if (rootHandle_ < 0) {
    errno = EBADF;
    Fail();
    return -1;
  }
  if (!NativeComponents(name, &parts) || parts.empty()) {
    errno = EINVAL;
    Fail();
    return -1;
  }
  *leaf = parts.back();
  parts.pop_back();
  std::string folder;
  // The slash after each part keeps keys distinct: a, bc gives "a/bc/" while ab, c gives "ab/c/".
  for (const std::string& part : parts) folder += part + "/";
  if (folder.empty()) return rootHandle_;
  if (cachedHandle_ >= 0 && folder == cachedFolder_) return cachedHandle_;

  int fd = Fd(rootHandle_);
  for (const std::string& part : parts) {
    int next = OpenFolderAt(fd, part.c_str());
    // Each folder on the way is closed once the next is open or has failed, but the root must
    // outlive the walk.
    if (fd != Fd(rootHandle_)) ::close(fd);
    if (next < 0) {
      Fail();
      return -1;
    }
    fd = next;
  }
  // The cache changes only after the whole walk succeeded, so a failed walk leaves the former
  // entry usable.
  if (cachedHandle_ >= 0) ::close(Fd(cachedHandle_));
  cachedHandle_ = fd;
  cachedFolder_ = folder;
  return fd;
}

// A missing last part is an answer, Missing with true; a missing folder on the way is a failure,
// since OpenParent cannot reach it.
bool FolderTree::Look(std::string_view name, Kind* kind) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  struct stat st;
  if (::fstatat(Fd(dir), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail();
    *kind = Kind::Missing;
    return true;
  }
  *kind = S_ISREG(st.st_mode)   ? Kind::File
          : S_ISDIR(st.st_mode) ? Kind::Folder
          : S_ISLNK(st.st_mode) ? Kind::Link
                                : Kind::Other;
  return true;
}

// True means that standing tells what was found, not that file is open: file is open only when the
// kind is File, and only then are owner, write access, link count and size filled in.
bool FolderTree::OpenAsIs(std::string_view name, File& file, Standing* standing) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  file.Close();
  *standing = Standing();
  auto kindOf = [](mode_t mode) {
    return S_ISREG(mode) ? Kind::File : S_ISDIR(mode) ? Kind::Folder : Kind::Other;
  };
  struct stat seen;
  if (::fstatat(Fd(dir), leaf.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail();
    return true;
  }
  standing->kind = S_ISLNK(seen.st_mode) ? Kind::Link : kindOf(seen.st_mode);
  if (standing->kind != Kind::File) return true;
  // What is opened may have been swapped for something else since the look:
  // O_NOFOLLOW refuses a link, and the open file's own status decides.
  int fd;
  do {
    fd = ::openat(Fd(dir), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP) {
      standing->kind = Kind::Link;
      return true;
    }
    if (errno == ENOENT) {
      standing->kind = Kind::Missing;
      return true;
    }
    return Fail();
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return Fail();
  }
  standing->kind = kindOf(st.st_mode);
  if (standing->kind != Kind::File) {
    ::close(fd);
    return true;
  }
  // O_NONBLOCK served only to keep a swapped-in FIFO from blocking the open; what is left here is
  // a regular file, to be read normally.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  standing->ownedByUser = st.st_uid == ::geteuid();
  standing->othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  standing->names = static_cast<uint32_t>(st.st_nlink);
  standing->size = static_cast<uint64_t>(st.st_size);
  file.fd_ = fd;
  file.path_ = PathOf(name);
  file.written_ = false;
  return true;
}

bool FolderTree::MakeFolder(std::string_view name) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  if (::mkdirat(Fd(dir), leaf.c_str(), 0777) != 0) return Fail();
  return true;
}

// O_EXCL makes this fail with EEXIST when anything has the name, even a dangling link, so existing
// contents are never touched.
bool FolderTree::CreateNewFile(std::string_view name, File& file) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  file.Close();
  int fd;
  do {
    fd =
        ::openat(Fd(dir), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail();
  file.fd_ = fd;
  file.path_ = PathOf(name);
  file.written_ = true;
  return true;
}

bool FolderTree::Rename(std::string_view from, std::string_view to, bool replace) {
  std::string fromLeaf, toLeaf;
  intptr_t fromDir = OpenParent(from, &fromLeaf);
  if (fromDir < 0) return false;
  // The cache holds one folder, so the source's folder is kept open on its
  // own only when the target lies in another.
  std::vector<std::string> fromParts, toParts;
  // Compares all parts but the last: a, x and a, y share their folder, while a, x and b, x do not.
  // The size check keeps std::equal within toParts.
  bool sameFolder = NativeComponents(from, &fromParts) && NativeComponents(to, &toParts) &&
                    fromParts.size() == toParts.size() && !fromParts.empty() &&
                    std::equal(fromParts.begin(), fromParts.end() - 1, toParts.begin());
  int fromFd = -1;
  // The root needs no duplicate because OpenParent never closes it; any other folder could be
  // closed when the target's parent replaces it in the cache.
  if (fromDir != rootHandle_ && !sameFolder) {
    fromFd = ::dup(Fd(fromDir));
    if (fromFd < 0) return Fail();
  }
  intptr_t toDir = OpenParent(to, &toLeaf);
  int fromUsed = fromFd >= 0 ? fromFd : Fd(sameFolder ? toDir : fromDir);
  int result = -1;
  if (toDir >= 0) {
    result = ::renameat2(fromUsed, fromLeaf.c_str(), Fd(toDir), toLeaf.c_str(),
                         replace ? 0 : RENAME_NOREPLACE);
    if (result != 0 && !replace && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: the caller has looked before.
      struct stat st;
      if (::fstatat(Fd(toDir), toLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Reports a taken name with the same error that RENAME_NOREPLACE would give.
        errno = EEXIST;
      } else {
        result = ::renameat(fromUsed, fromLeaf.c_str(), Fd(toDir), toLeaf.c_str());
      }
    }
  }
  // Closing the duplicate may change errno, which Fail still has to read.
  int saved = errno;
  if (fromFd >= 0) ::close(fromFd);
  errno = saved;
  // OpenParent has already recorded this problem.
  if (toDir < 0) return false;
  if (result != 0) return Fail();
  return true;
}

bool FolderTree::RemoveFile(std::string_view name) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  if (::unlinkat(Fd(dir), leaf.c_str(), 0) != 0) return Fail();
  return true;
}

// AT_REMOVEDIR removes empty folders only: one with entries fails, and so does a file or a link.
bool FolderTree::RemoveFolder(std::string_view name) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  if (::unlinkat(Fd(dir), leaf.c_str(), AT_REMOVEDIR) != 0) return Fail();
  // A cached folder at or below the removed one is gone.
  if (cachedHandle_ >= 0) {
    ::close(Fd(cachedHandle_));
    cachedHandle_ = -1;
    cachedFolder_.clear();
  }
  return true;
}

// Copies only the nine permission bits of the regular file at name to the open file: mode 04755
// gives 0755. Owner and times stay as they are, and a link at name is refused with EINVAL.
bool FolderTree::GiveAttributesOf(std::string_view name, File& file) {
  std::string leaf;
  intptr_t dir = OpenParent(name, &leaf);
  if (dir < 0) return false;
  struct stat st;
  if (::fstatat(Fd(dir), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail();
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return Fail();
  }
  if (::fchmod(Fd(file.fd_), st.st_mode & 0777) != 0) return Fail();
  return true;
}

bool FolderTree::MakeDurable() {
  if (rootHandle_ < 0) {
    errno = EBADF;
    return Fail();
  }
  // One call writes out the whole file system that holds the root, so files need no sync of their
  // own beforehand.
  if (::syncfs(Fd(rootHandle_)) != 0) return Fail();
  return true;
}

}  // namespace tovik::platform

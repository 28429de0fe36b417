#include "platform/named_mutex.h"
#include "platform/posix/named_mutex_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tovik::platform {
namespace {

constexpr char kRuntimeRoot[] = "/run/user";

// A folder that no one but the user can put a file into: a real folder, not
// a link, owned by the user, without write permission for group or others.
bool IsUsersOwnFolder(int fd, uid_t uid) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == uid &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the folder name in the folder parent without following a link, and
// with create makes it (0700) first when it is missing; -1 when that fails.
int OpenFolderIn(int parent, const char* name, bool create) {
  if (create && mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
  return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder of the lock files of user uid, open, and its path; -1 when none
// is fit. The place depends on who the user is, never on the environment, so
// that every process of the user meets in it whatever its variables say, and
// it is one where no one else can create a file first: the user's runtime
// folder, else a folder made below the home folder.
int OpenLockFolder(uid_t uid, const std::string& runtimeRoot, const std::string& home,
                   std::string* path) {
  int root = open(runtimeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root >= 0) {
    std::string name = std::to_string(uid);
    int folder = OpenFolderIn(root, name.c_str(), false);
    close(root);
    if (folder >= 0 && IsUsersOwnFolder(folder, uid)) {
      *path = runtimeRoot + "/" + name;
      return folder;
    }
    if (folder >= 0) close(folder);
  }

  if (home.empty() || home[0] != '/') return -1;
  // The home folder itself may be reached through a link (/home leading to
  // another disk); below it every step is checked.
  int folder = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const char* name : {".cache", "TOVIK"}) {
    if (folder < 0) return -1;
    int child = OpenFolderIn(folder, name, true);
    close(folder);
    folder = child;
    if (folder >= 0 && !IsUsersOwnFolder(folder, uid)) {
      close(folder);
      return -1;
    }
  }
  if (folder < 0) return -1;
  *path = home + "/.cache/TOVIK";
  return folder;
}

// The home folder of uid as the password database names it.
std::string HomeOf(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return {};
  }
  return found->pw_dir;
}

int OpenOwnLockFolder(std::string* path) {
  uid_t uid = geteuid();
  return OpenLockFolder(uid, kRuntimeRoot, HomeOf(uid), path);
}

// While a process owns the mutex its lock file holds its process id, and an
// orderly release empties the file first. A lock taken over a file that
// still holds an id was therefore left by a holder that died owning it: the
// mutex was abandoned.
class FlockMutex : public NamedMutex {
 public:
  explicit FlockMutex(int fd) : fd_(fd) {}
  ~FlockMutex() override {
    Release();
    close(fd_);
  }

  // Tries once to take the lock; on success tells whether it was abandoned.
  bool TryTake(bool* abandoned) {
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      lastError_ = errno;
      return false;
    }
    struct stat status;
    *abandoned = fstat(fd_, &status) == 0 && status.st_size > 0;
    std::string id = std::to_string(getpid()) + "\n";
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, id.data(), id.size(), 0) < 0) {
      // The id is a help for the next owner only; the lock is held anyway.
    }
    owned_ = true;
    return true;
  }

  int lastError() const { return lastError_; }

  WaitResult Wait(int milliseconds) override {
    if (owned_) return WaitResult::Signalled;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
      bool abandoned = false;
      if (TryTake(&abandoned)) return abandoned ? WaitResult::Abandoned : WaitResult::Signalled;
      if (lastError_ != EWOULDBLOCK && lastError_ != EINTR) return WaitResult::Failed;
      if (milliseconds >= 0 && std::chrono::steady_clock::now() >= deadline) {
        return WaitResult::TimedOut;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  void Release() override {
    if (!owned_) return;
    if (ftruncate(fd_, 0) != 0) {
      // A file that keeps the id only makes the next owner see an abandoned mutex.
    }
    flock(fd_, LOCK_UN);
    owned_ = false;
  }

 private:
  int fd_;
  bool owned_ = false;
  int lastError_ = 0;
};

}  // namespace

std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name, bool* alreadyExisted) {
  if (alreadyExisted != nullptr) *alreadyExisted = false;
  std::string file;
  for (char c : name) file.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
  file += ".lock";
  std::string folderPath;
  int folder = OpenOwnLockFolder(&folderPath);
  if (folder < 0) return nullptr;
  int fd =
      openat(folder, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  close(folder);
  if (fd < 0) return nullptr;
  struct stat status;
  // Only the user's own regular file is a lock; a link was refused by the open.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
    close(fd);
    return nullptr;
  }
  auto mutex = std::make_unique<FlockMutex>(fd);
  bool abandoned = false;
  if (!mutex->TryTake(&abandoned)) {
    if (mutex->lastError() != EWOULDBLOCK) return nullptr;
    if (alreadyExisted != nullptr) *alreadyExisted = true;
  }
  return mutex;
}

std::string NamedMutexFolder() {
  std::string path;
  int folder = OpenOwnLockFolder(&path);
  if (folder < 0) return {};
  close(folder);
  return path;
}

std::string NamedMutexFolderFor(unsigned uid, const std::string& runtimeRoot,
                                const std::string& home) {
  std::string path;
  int folder = OpenLockFolder(static_cast<uid_t>(uid), runtimeRoot, home, &path);
  if (folder < 0) return {};
  close(folder);
  return path;
}

}  // namespace tovik::platform

#include "platform/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tovik::platform {
namespace {

// The lock file's place: the user's runtime folder, which only the user can
// reach, else a file in the shared temp folder whose name carries the user id.
std::string LockPath(const std::string& name) {
  std::string safe;
  for (char c : name) safe.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat status;
  if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    return std::string(runtime) + "/" + safe + ".lock";
  }
  const char* temp = std::getenv("TMPDIR");
  std::string folder = temp != nullptr && temp[0] == '/' ? temp : "/tmp";
  return folder + "/tovik-" + std::to_string(getuid()) + "-" + safe + ".lock";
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
  std::string path = LockPath(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  struct stat status;
  // A file that another user placed there (to block or watch this user's
  // installations) is not used.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != getuid()) {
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

}  // namespace tovik::platform

#include "platform/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/file.h"

namespace tovik::platform {
namespace {

std::atomic<ReplaceStep> failureStep{ReplaceStep::None};
std::atomic<unsigned> tempCounter{0};

bool InjectedFailure(ReplaceStep step) {
  if (failureStep.load() != step) return false;
  errno = EIO;
  return true;
}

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

// Creates a new hidden file beside target. The name is built from the
// process and a counter and created exclusively, so that two writers never
// share one; the umask applies to it as to any new file.
int CreateTempBeside(const std::string& target, std::string* tempPath) {
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A long name is cut so that the temp name stays within the name limit.
  if (name.size() > 100) name.resize(100);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + "." + name + ".~" + std::to_string(getpid()) + "-" +
                            std::to_string(++tempCounter);
    int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *tempPath = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left > SSIZE_MAX ? SSIZE_MAX : left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Makes the rename itself durable. The file is already replaced when this
// runs, so a failure here changes nothing that a caller could act on.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void SetReplaceFailureForTesting(ReplaceStep step) { failureStep.store(step); }

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const std::string target = ResolveLink(NativePath(path));
  if (target.empty()) return false;

  struct stat old;
  bool existed = stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return false;
  if (!existed && errno != ENOENT) return false;

  std::string tempPath;
  if (InjectedFailure(ReplaceStep::Create)) return false;
  int fd = CreateTempBeside(target, &tempPath);
  if (fd < 0) return false;

  bool ok = true;
  if (existed) {
    ok = fchmod(fd, old.st_mode & 07777) == 0;
    // Only a privileged writer can hand the file back to its owner; anyone
    // else keeps the file as their own, as any rewrite would.
    if (ok && (old.st_uid != geteuid() || old.st_gid != getegid())) {
      (void)!fchown(fd, old.st_uid, old.st_gid);
    }
  }
  ok = ok && !InjectedFailure(ReplaceStep::Write) && WriteAll(fd, bytes);
  ok = ok && !InjectedFailure(ReplaceStep::Flush) && fsync(fd) == 0;
  // close() reports write errors that some file systems keep until then.
  ok = close(fd) == 0 && ok;
  ok = ok && !InjectedFailure(ReplaceStep::Rename) && rename(tempPath.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(tempPath.c_str());
    return false;
  }
  SyncFolder(FolderOf(target));
  return true;
}

}  // namespace tovik::platform

#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/local_text.h"

namespace tovik::platform {
namespace {

// Runs program with argv in a grandchild, so
// that the started program belongs to init at once and never stays behind as
// a zombie of this process. The caller learns whether the exec worked through
// a close-on-exec pipe: it reads the exec's errno, or nothing on success.
bool StartDetached(const char* program, char* const argv[]) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to the exec.
    close(report[0]);
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    setsid();
    // The started program is a desktop program of its own: it gets neither
    // the installer's terminal nor its pipes, so that a reader of the
    // installer's output is not kept waiting by it.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (null > STDERR_FILENO) close(null);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    execv(program, argv);
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  // Nothing read means the pipe closed at the exec: the program runs.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

// The program that a PATH lookup finds, looked up before any fork, since the
// child of a process with threads may only make async-signal-safe calls.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

class PosixProcessStarter : public ProcessStarter {
 public:
  bool StartProgram(const std::string& program) override {
    std::string path = NativePath(program);
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    char* argv[] = {path.data(), nullptr};
    return StartDetached(path.c_str(), argv);
  }

  bool OpenAddress(const std::string& address) override {
    std::string utf8 = LocalToUtf8Text(address);
    // An address that looks like an option would be taken as one.
    if (utf8.empty() || utf8[0] == '-' || utf8.find('\0') != std::string::npos) return false;
    std::string opener = FindInPath("xdg-open");
    if (opener.empty()) return false;
    char* argv[] = {opener.data(), utf8.data(), nullptr};
    return StartDetached(opener.c_str(), argv);
  }
};

}  // namespace

const char* HostProgramName() { return "tovik"; }

std::unique_ptr<ProcessStarter> MakeProcessStarter() {
  return std::make_unique<PosixProcessStarter>();
}

void IgnoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

std::string OwnExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

}  // namespace tovik::platform

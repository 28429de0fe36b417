#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "platform/local_text.h"
#include "platform/posix/spawn_setup.h"

extern char** environ;

namespace tovik::platform {
namespace {

// Starts program with argv as a desktop program of its own: in a session of
// its own, with neither the installer's terminal nor its pipes (a reader of
// the installer's output is not kept waiting by it), no other descriptor of
// ours, and the default signal mask and dispositions. posix_spawn does all of
// that and reports a failed exec as its result. It is called in a child that
// ends at once, so that the started program belongs to init from the start
// and never stays behind as a zombie of this process; the child's exit status
// carries posix_spawn's answer. Everything posix_spawn needs is prepared
// before the fork: the child of a process with threads calls posix_spawn and
// _exit only.
bool StartDetached(const char* program, char* const argv[]) {
  SpawnSetup setup;
  pid_t child = setup.ready() ? fork() : -1;
  if (child == 0) {
    pid_t started = 0;
    int error = posix_spawn(&started, program, setup.actions(), setup.attributes(), argv, environ);
    _exit(error == 0 ? 0 : error < 256 ? error : 255);
  }
  if (child < 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

std::vector<std::string> NativeArguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string OwnExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

}  // namespace tovik::platform

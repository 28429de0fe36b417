#include "platform/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/spawn_setup.h"

extern char** environ;

namespace tovik::platform {
namespace {

constexpr size_t kKeptErrors = 64 * 1024;

// Closes a descriptor once, whichever way the function is left.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int* out() { return &fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                ProgramRun* run, std::string* error) {
  *run = ProgramRun();
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) {
    if (text.find('\0') != std::string::npos) {
      *error = program + ": an argument holds a zero byte";
      return false;
    }
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    *error = program + ": cannot be started: " + strerror(errno);
    return false;
  }
  Descriptor reader(ends[0]), writer(ends[1]);
  // No controlling terminal: a library that would ask for a password on
  // /dev/tty fails at once instead of waiting.
  pid_t child = -1;
  int spawned = EINVAL;
  {
    SpawnSetup setup(writer.get());
    if (setup.ready()) {
      spawned =
          posix_spawnp(&child, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
    }
  }
  if (spawned != 0) {
    *error = program + ": cannot be started: " + strerror(spawned);
    return false;
  }
  writer.Close();

  // Everything it writes is read, so that it never blocks on a full pipe;
  // what is past the kept part is dropped.
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t room = kKeptErrors - std::min(kKeptErrors, run->errors.size());
    run->errors.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = program + ": cannot be waited for: " + strerror(errno);
      return false;
    }
  }
  run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

std::string ProgramText(const std::string& native) { return native; }

}  // namespace tovik::platform

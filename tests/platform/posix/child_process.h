// A second process for the platform tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace tovik::test {

// Runs body in a forked child, which talks to
// the test through two pipes, one byte at a time.
class Child {
 public:
  explicit Child(const std::function<int(Child&)>& body) {
    if (pipe(toChild_) != 0 || pipe(toParent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild_[1]);
      close(toParent_[0]);
      _exit(body(*this));
    }
    close(toChild_[0]);
    close(toParent_[1]);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // From the child: tell the parent, or wait for it.
  void Tell(char c) { (void)!write(toParent_[1], &c, 1); }
  char Hear() {
    char c = 0;
    return read(toChild_[0], &c, 1) == 1 ? c : 0;
  }
  // From the parent.
  void Say(char c) { (void)!write(toChild_[1], &c, 1); }
  char Listen() {
    char c = 0;
    return read(toParent_[0], &c, 1) == 1 ? c : 0;
  }
  int Join() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2] = {-1, -1};
  int toParent_[2] = {-1, -1};
};

}  // namespace tovik::test

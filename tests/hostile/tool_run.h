// Runs a built tool as its users do, with no input, and tells how it ended:
// an exit status, a signal, or a hang that the time allowed cut short.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_bytes.h"

extern char** environ;

namespace tovik::hostile {

struct ToolEnd {
  bool started = false;
  bool hung = false;  // still running when the time was up; then killed
  int signal = 0;     // the signal that ended it
  int status = -1;    // its exit status when it exited
  std::string out;
  std::string err;

  bool Exited() const { return started && !hung && signal == 0; }
  // The number of lines on standard error.
  size_t ErrorLines() const {
    size_t lines = 0;
    for (char c : err) lines += c == '\n';
    return lines + (!err.empty() && err.back() != '\n');
  }
};

// Runs argv (argv[0] the program's path) with standard input from /dev/null
// and its output in files of scratch. A program that has not ended after
// seconds is killed and counts as hung; the limit only guards against a
// hang, no test measures time with it.
inline ToolEnd RunTool(std::vector<std::string> argv, const std::filesystem::path& scratch,
                       int seconds = 30) {
  ToolEnd end;
  std::string outPath = (scratch / "tool-out").string();
  std::string errPath = (scratch / "tool-err").string();
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  end.started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!end.started) return end;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      end.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!end.hung) {
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  }
  end.out = test::ReadBytes(outPath);
  end.err = test::ReadBytes(errPath);
  return end;
}

}  // namespace tovik::hostile

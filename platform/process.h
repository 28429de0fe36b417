// Starting programs and opening web addresses.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tovik::platform {

// The host program's file name in its folder: "tovik" on Linux, "tovik.exe" on Windows.
const char* HostProgramName();

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // Starts program (a program path: local code page, backslashes) with no
  // arguments, the path taken whole; does not wait. False when it cannot start.
  // On Windows CreateProcessA with the path as the program to run.
  [[nodiscard]] virtual bool StartProgram(const std::string& program) = 0;
  // Opens a web address in the user's browser (xdg-open on Linux,
  // ShellExecuteA "open" on Windows), not waiting.
  [[nodiscard]] virtual bool OpenAddress(const std::string& address) = 0;
};

std::unique_ptr<ProcessStarter> MakeProcessStarter();

// Lets a write beyond the process's file-size limit fail like any other
// write error instead of ending the program (SIGXFSZ on Linux).
void IgnoreFileSizeLimitSignal();

// The native path of the running program's file; empty when it cannot be told.
std::string OwnExecutablePath();

// The program's arguments, argv[0] included, in their native form (UTF-8):
// on Linux argv itself; on Windows the system's UTF-16 command line, so that
// a file name that the ANSI code page cannot hold comes through whole (argv
// when the two do not agree on the count).
std::vector<std::string> NativeArguments(int argc, char* argv[]);

}  // namespace tovik::platform

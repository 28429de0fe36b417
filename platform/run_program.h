// Running another program and waiting for it: what a tool does with a helper
// program (tovik-mkinstaller signs with osslsigncode). The program gets an
// argument vector, never a shell, so no argument is ever split or expanded.
#pragma once

#include <string>
#include <vector>

namespace tovik::platform {

// What a program that ran said and how it ended.
struct ProgramRun {
  // The exit status; on Linux a program ended by a signal gives 128 plus the
  // signal's number, as a shell reports it.
  int status = 0;
  // Its standard error, as it wrote it (the first 64 KiB).
  std::string errors;
};

// Runs program with arguments (without argv[0], which is program itself) and
// waits until it ends. Texts are native: UTF-8 on Linux, where a program name
// without a slash is looked up in PATH; on Windows local texts, converted to
// UTF-16 with their escapes, and a name without a folder is looked up as
// CreateProcessW looks it up. The program reads nothing (its standard input
// is the null device), its standard output is thrown away, its standard error
// is kept in run->errors; it gets none of our other open files, and on Linux
// no controlling terminal, so nothing it does can wait for someone to type.
// False, with a one-line reason in *error, when it could not be started; a
// program that started and failed is true with its status.
[[nodiscard]] bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                              ProgramRun* run, std::string* error);

// A native text (UTF-8) in the form RunProgram takes: itself on Linux, the
// local text with its escapes on Windows, so that a name in any language
// reaches the program whole.
std::string ProgramText(const std::string& native);

// True where the programs that a tool runs are Windows programs, which the
// tool looks for itself (by their ".exe" names, in PATH and the places where
// their makers install them).
#ifdef _WIN32
inline constexpr bool kWindowsPrograms = true;
#else
inline constexpr bool kWindowsPrograms = false;
#endif

}  // namespace tovik::platform

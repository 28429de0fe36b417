// Helpers of the Windows platform tests: paths in the program's form (local
// code page, backslashes), other processes, and the test folder and
// whole-file I/O of tests/support/.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"
#include "tests/support/utf8_path.h"

namespace tovik::test {

inline bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The Windows path of a path of the Linux side (Wine's drive Z: is "/").
inline std::string FromUnixPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// Polls until done() holds or about timeoutMs have passed (a bound against a
// hang, not a measure): the tests wait for other processes with it.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// Starts program with commandLine (may be empty), returning the process
// handle (null when it cannot start); the caller closes it.
inline HANDLE Start(const std::string& program, std::string commandLine = {}) {
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  ZeroMemory(&started, sizeof started);
  if (!CreateProcessA(program.c_str(), commandLine.empty() ? nullptr : commandLine.data(), nullptr,
                      nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

}  // namespace tovik::test

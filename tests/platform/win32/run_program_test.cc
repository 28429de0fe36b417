// RunProgram on Windows: this test program started again as the helper,
// which says on its standard error the arguments it was given and ends with
// a status of its own.
#include "platform/run_program.h"

#include <gtest/gtest.h>

// <windows.h> comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>
#include <vector>

namespace tovik::platform {
namespace {

// With TOVIK_RUN_CHILD set, this program writes each of its arguments
// (after its own name) in UTF-8 and a "|" to its standard error, and ends
// with status 7 before any test runs.
int RunAsChildIfAsked() {
  if (GetEnvironmentVariableA("TOVIK_RUN_CHILD", nullptr, 0) == 0) return 0;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string said;
  for (int i = 1; i < count; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    said += utf8 + "|";
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), said.data(), static_cast<DWORD>(said.size()), &written,
            nullptr);
  ExitProcess(7);
}
const int childMode = RunAsChildIfAsked();

TEST(RunProgramWin32, ArgumentsArriveAsGivenAndTheStatusAndStandardErrorComeBack) {
  char self[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  SetEnvironmentVariableA("TOVIK_RUN_CHILD", "1");
  ProgramRun run;
  std::string error;
  // "ミ" in Shift_JIS comes to the program as itself.
  bool ran =
      RunProgram(self, {"plain", "a b", "say \"hi\"", "back\\slash\\", "", "end\\\\", "\x83\x7E"},
                 &run, &error);
  SetEnvironmentVariableA("TOVIK_RUN_CHILD", nullptr);
  ASSERT_TRUE(ran) << error;
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.errors, "plain|a b|say \"hi\"|back\\slash\\||end\\\\|\xE3\x83\x9F|");
}

TEST(RunProgramWin32, AProgramThatCannotStartIsAOneLineReason) {
  ProgramRun run;
  std::string error;
  EXPECT_FALSE(RunProgram("C:\\tovik-no-such-folder\\program.exe", {}, &run, &error));
  EXPECT_EQ(error.rfind("C:\\tovik-no-such-folder\\program.exe: cannot be started (error ", 0), 0u)
      << error;
}

}  // namespace
}  // namespace tovik::platform

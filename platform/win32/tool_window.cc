#include "platform/tool_window.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace tovik::platform {

// The process that a console was made for is the only one attached to it; a
// console inherited from cmd or PowerShell lists the shell too, and a program
// without a console lists none. Output sent to a file or a pipe has a reader
// (a script, a build), whatever console the program got: Wine gives a program
// started without a terminal a console of its own now and then.
bool HasConsoleOfItsOwn() {
  DWORD processes[2];
  DWORD mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

namespace {

// The console window stays behind the box, which comes to the front: the
// author dropped a folder and waits for the answer there.
int ShowBox(const std::string& caption, const std::string& text, UINT style) {
  return MessageBoxW(nullptr, win32::WideFromUtf8(text).c_str(),
                     win32::WideFromUtf8(caption).c_str(), style | MB_SETFOREGROUND);
}

}  // namespace

void ShowTextBox(const std::string& caption, const std::string& text, BoxIcon icon) {
  ShowBox(caption, text, MB_OK | (icon == BoxIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

bool AskYesNo(const std::string& caption, const std::string& question) {
  return ShowBox(caption, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace tovik::platform

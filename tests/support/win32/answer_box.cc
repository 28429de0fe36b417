// tovik-answer-box CAPTION BUTTON: waits up to 15 s for a message box titled
// CAPTION (UTF-8), prints its text in UTF-8 and answers it with its button
// BUTTON (ok, yes or no), as a click on it does, then waits until the box is
// no longer shown, so that a box with the same title that follows is not
// taken for it. Exit 1 when no such box came, or it had no such button or
// stayed.
//
// tovik-answer-box CAPTION read ID: waits for the dialog titled CAPTION in
// the same way, checks that it answers a message within 2 s (a window that
// pumps none is one that Windows calls hung), and prints the text of its
// control ID without touching it. Exit 1 when it does not answer.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/win32/wide.h"

namespace {

using tovik::platform::win32::Utf8;
using tovik::platform::win32::WideFromUtf8;

// The box's text is its one static control with a text (the icon has none).
BOOL CALLBACK TakeText(HWND child, LPARAM into) {
  wchar_t kind[16] = {};
  GetClassNameW(child, kind, 16);
  if (lstrcmpiW(kind, L"Static") != 0) return TRUE;
  int length = GetWindowTextLengthW(child);
  if (length == 0) return TRUE;
  std::wstring text(length + 1, L'\0');
  GetWindowTextW(child, text.data(), length + 1);
  text.resize(length);
  *reinterpret_cast<std::wstring*>(into) = text;
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool reading = argc == 4 && std::string(argv[2]) == "read";
  const std::string button = argc == 3 ? argv[2] : "";
  const int id = button == "ok" ? IDOK : button == "yes" ? IDYES : button == "no" ? IDNO : 0;
  if (id == 0 && !reading) {
    std::fputs("usage: tovik-answer-box CAPTION ok|yes|no | CAPTION read ID\n", stderr);
    return 2;
  }
  // The caption from the UTF-16 command line: argv went through the ANSI code
  // page, which would garble a Japanese caption in a prefix of code page 1252
  // and take it for Shift_JIS bytes in one of 932.
  const std::wstring caption = WideFromUtf8(tovik::platform::NativeArguments(argc, argv)[1]);
  HWND box = nullptr;
  for (int i = 0; i < 150 && box == nullptr; ++i) {
    box = FindWindowW(L"#32770", caption.c_str());
    if (box != nullptr && !IsWindowVisible(box)) box = nullptr;
    if (box == nullptr) Sleep(100);
  }
  if (box == nullptr) {
    std::fputs("tovik-answer-box: no box came\n", stderr);
    return 1;
  }
  if (reading) {
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) == 0) {
      std::fputs("tovik-answer-box: the window does not answer\n", stderr);
      return 1;
    }
    HWND control = GetDlgItem(box, std::atoi(argv[3]));
    int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    std::wstring text(length + 1, L'\0');
    if (control != nullptr) GetWindowTextW(control, text.data(), length + 1);
    text.resize(length);
    const std::string utf8 = Utf8(text) + "\n";
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
  }
  std::wstring text;
  EnumChildWindows(box, TakeText, reinterpret_cast<LPARAM>(&text));
  const std::string utf8 = Utf8(text) + "\n";
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  HWND target = GetDlgItem(box, id);
  if (target == nullptr) {
    std::fprintf(stderr, "tovik-answer-box: the box has no button %s\n", button.c_str());
    return 1;
  }
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(target));
  for (int i = 0; i < 100; ++i) {
    if (!IsWindow(box) || !IsWindowVisible(box)) return 0;
    Sleep(100);
  }
  std::fputs("tovik-answer-box: the box stayed\n", stderr);
  return 1;
}

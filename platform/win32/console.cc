#include "platform/console.h"

#include <windows.h>

#include <cstdio>

#include "platform/win32/wide.h"

namespace tovik::platform {

// A window program gets a null handle when its parent gave it none; a
// handle that is not a file, a pipe or a console is as good as none.
bool HasStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  return GetFileType(output) != FILE_TYPE_UNKNOWN;
}

void WriteText(Stream stream, const std::string& utf8) {
  FILE* file = stream == Stream::Output ? stdout : stderr;
  // What the C library holds back goes first, so that the order stays.
  std::fflush(file);
  HANDLE handle = GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || utf8.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console shows characters, not bytes: the code page it was set to
    // never garbles the text.
    const std::wstring wide = win32::WideFromUtf8(utf8);
    // A long text goes in pieces: old consoles refuse large writes.
    constexpr size_t kPiece = 8192;
    for (size_t at = 0; at < wide.size(); at += kPiece) {
      DWORD written = 0;
      size_t length = wide.size() - at < kPiece ? wide.size() - at : kPiece;
      if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(length), &written, nullptr))
        return;
    }
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), file);
  std::fflush(file);
}

}  // namespace tovik::platform

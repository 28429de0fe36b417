// tovik.exe: the Windows stand-in for the host program, for the tests and the
// demo. Copied into a host folder, it behaves towards the installer as the
// host does:
//
// - it holds the host's mutex "OstraDesktopSystem" while it runs; when the
//   mutex exists already, the start is refused (single instance);
// - each start appends one line to "starts.log" in its own folder, once the
//   mutex is taken and the window is up: "<pid> started", a tab, the command
//   line, a tab and the current folder; or "<pid> busy" for a refused start;
// - it shows a top-level window carrying the property "OstraDesktopSystem"
//   with the value 1 and ends on WM_CLOSE, giving the mutex up; every close
//   request appends "<pid> closed" or "<pid> ignored" to "closes.log", and
//   requests are ignored while a file "ignore-close" exists in its folder;
// - it ends when a file "quit" appears in its folder (and removes it), or when
//   it is killed (the mutex is then abandoned).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string folder;
HANDLE hostMutex = nullptr;

// The folder of this program: the path up to its last backslash, read a
// character at a time so that the trailing byte 0x5C of a double-byte
// character is never taken for one.
std::string OwnFolder() {
  char buffer[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  std::string path(buffer, n);
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size();) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (path[i] == '\\') cut = i;
    ++i;
  }
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

void AppendLine(const char* file, const std::string& text) {
  std::string path = folder + "\\" + file;
  HANDLE handle = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  std::string line = std::to_string(GetCurrentProcessId()) + " " + text + "\r\n";
  DWORD written = 0;
  WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(handle);
}

bool Exists(const char* name) {
  return GetFileAttributesA((folder + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (Exists("ignore-close")) {
        AppendLine("closes.log", "ignored");
        return 0;
      }
      AppendLine("closes.log", "closed");
      DestroyWindow(window);
      return 0;
    case WM_TIMER:
      if (Exists("quit")) {
        DeleteFileA((folder + "\\quit").c_str());
        DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      RemovePropA(window, "OstraDesktopSystem");
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  folder = OwnFolder();
  hostMutex = CreateMutexA(nullptr, TRUE, "OstraDesktopSystem");
  if (hostMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    AppendLine("starts.log", "busy");
    return 3;
  }

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "TovikStandInHost";
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "TovikStandInHost", "TOVIK", WS_OVERLAPPEDWINDOW, 0, 0, 200, 80,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    AppendLine("starts.log", "no window");
    return 4;
  }
  SetPropA(window, "OstraDesktopSystem", reinterpret_cast<HANDLE>(1));
  SetTimer(window, 1, 50, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);

  char current[MAX_PATH * 2] = {};
  GetCurrentDirectoryA(sizeof current, current);
  AppendLine("starts.log", std::string("started\t") + GetCommandLineA() + "\t" + current);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  ReleaseMutex(hostMutex);
  CloseHandle(hostMutex);
  return 0;
}

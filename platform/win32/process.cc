#include "platform/process.h"

// <windows.h> comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/win32/wide.h"

namespace tovik::platform {
namespace {

class Win32ProcessStarter : public ProcessStarter {
 public:
  bool StartProgram(const std::string& program) override {
    if (program.empty() || program.find('\0') != std::string::npos) return false;
    // The path is the program to run, taken whole; the command line is left
    // to the system (the program's path alone). The host gets the installer's
    // environment and current folder, but none of its handles: a script that
    // reads the installer's output would otherwise wait for the host to end.
    std::wstring path = win32::WidePath(program);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof(STARTUPINFOW);
    PROCESS_INFORMATION started;
    ZeroMemory(&started, sizeof started);
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
      return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
  }

  bool OpenAddress(const std::string& address) override {
    if (address.empty() || address.find('\0') != std::string::npos) return false;
    HINSTANCE result = ShellExecuteW(nullptr, L"open", win32::Wide(address).c_str(), nullptr,
                                     nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
  }
};

}  // namespace

const char* HostProgramName() { return "tovik.exe"; }

std::unique_ptr<ProcessStarter> MakeProcessStarter() {
  return std::make_unique<Win32ProcessStarter>();
}

// Windows has no signal for a write beyond a size limit: such a write fails
// with an error code like any other.
void IgnoreFileSizeLimitSignal() {}

std::vector<std::string> NativeArguments(int argc, char* argv[]) {
  std::vector<std::string> words(argv, argv + argc);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return words;
  if (count == argc) {
    for (int i = 0; i < count; ++i) words[static_cast<size_t>(i)] = win32::Utf8(wide[i]);
  }
  LocalFree(wide);
  return words;
}

std::string OwnExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::Utf8(win32::WithoutLongPrefix(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace tovik::platform

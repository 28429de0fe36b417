#include "platform/process.h"

// <windows.h> comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <string>

namespace tovik::platform {
namespace {

class Win32ProcessStarter : public ProcessStarter {
 public:
  bool StartProgram(const std::string& program) override {
    if (program.empty() || program.find('\0') != std::string::npos) return false;
    // The path is the program to run, taken whole; the command line is left
    // to the system (the program's path alone). The host gets the installer's
    // environment, current folder and inheritable handles.
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof(STARTUPINFOA);
    PROCESS_INFORMATION started;
    ZeroMemory(&started, sizeof started);
    if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
      return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
  }

  bool OpenAddress(const std::string& address) override {
    if (address.empty() || address.find('\0') != std::string::npos) return false;
    HINSTANCE result =
        ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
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

std::string OwnExecutablePath() {
  std::string buffer(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace tovik::platform

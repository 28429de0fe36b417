#include "platform/run_program.h"

// <windows.h> comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <string>

#include "platform/local_text.h"

namespace tovik::platform {
namespace {

constexpr size_t kKeptErrors = 64 * 1024;

// Closes a handle once, whichever way the function is left.
class Handle {
 public:
  Handle() = default;
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// One argument as the C runtime's parser reads it back: quoted when it is
// empty or holds a blank or a quote; backslashes doubled before a quote and
// before the closing one.
void AppendArgument(const std::u16string& argument, std::u16string* line) {
  if (!line->empty()) line->push_back(u' ');
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
    *line += argument;
    return;
  }
  line->push_back(u'"');
  size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(2 * backslashes, u'\\');
  line->push_back(u'"');
}

std::string LastError(const std::string& program, const char* what) {
  return program + ": " + what + " (error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

bool RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                ProgramRun* run, std::string* error) {
  *run = ProgramRun();
  std::u16string line;
  AppendArgument(LocalToUtf16(program), &line);
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) {
      *error = program + ": an argument holds a zero byte";
      return false;
    }
    AppendArgument(LocalToUtf16(argument), &line);
  }

  SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle reader, writer, nothing;
  if (!CreatePipe(reader.out(), writer.out(), &inherited, 0) ||
      !SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0)) {
    *error = LastError(program, "cannot be started");
    return false;
  }
  *nothing.out() =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  if (nothing.get() == INVALID_HANDLE_VALUE) {
    *error = LastError(program, "cannot be started");
    return false;
  }

  // Only the three standard handles are handed on, whatever else of ours is
  // inheritable.
  HANDLE handed[] = {nothing.get(), writer.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string listBytes(size, '\0');
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
    *error = LastError(program, "cannot be started");
    return false;
  }
  bool started = false;
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);
  if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed, sizeof handed,
                                nullptr, nullptr)) {
    STARTUPINFOEXW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nothing.get();
    startup.StartupInfo.hStdOutput = nothing.get();
    startup.StartupInfo.hStdError = writer.get();
    startup.lpAttributeList = list;
    started = CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr,
                             TRUE, EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup.StartupInfo, &process) != 0;
  }
  if (!started) *error = LastError(program, "cannot be started");
  DeleteProcThreadAttributeList(list);
  if (!started) return false;
  CloseHandle(process.hThread);
  Handle child;
  *child.out() = process.hProcess;
  writer.Close();

  // Everything it writes is read, so that it never blocks on a full pipe;
  // what is past the kept part is dropped.
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    size_t room = kKeptErrors - std::min(kKeptErrors, run->errors.size());
    run->errors.append(buffer, std::min<size_t>(room, n));
  }
  DWORD status = 0;
  if (WaitForSingleObject(child.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.get(), &status)) {
    *error = LastError(program, "cannot be waited for");
    return false;
  }
  run->status = static_cast<int>(status);
  return true;
}

std::string ProgramText(const std::string& native) { return Utf8ToLocalEscaped(native); }

}  // namespace tovik::platform

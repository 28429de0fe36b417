#include "platform/win32/wide.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/local_text.h"

namespace tovik::platform::win32 {
namespace {

// The paths that the system's old calls refuse: 260 characters with the
// terminating zero, and 248 for a folder, which leaves room for a 8.3 name.
constexpr size_t kShortPathLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveAbsolute(const std::wstring& path) {
  return path.size() >= 3 &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
         path[1] == L':' && IsSeparator(path[2]);
}

bool IsUnc(const std::wstring& path) {
  return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] != L'?' &&
         path[2] != L'.';
}

// A whole path with the "\\?\" prefix, which the system takes literally; a
// device ("\\.\CON") stays as it is.
std::wstring Prefixed(const std::wstring& whole) {
  if (IsDriveAbsolute(whole)) return L"\\\\?\\" + whole;
  if (IsUnc(whole)) return L"\\\\?\\UNC\\" + whole.substr(2);
  return whole;
}

}  // namespace

// The system's whole form of path ("." and ".." resolved, slashes turned
// into backslashes); empty when it cannot tell.
std::wstring FullPath(const std::wstring& path) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::vector<wchar_t> full(size);
  DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return {};
  return std::wstring(full.data(), n);
}

std::wstring FinalPath(const std::wstring& path) {
  // Opened for no access at all, a folder too, so that nothing is locked.
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
  std::wstring buffer(size + 1, L'\0');
  DWORD n = size == 0 ? 0
                      : GetFinalPathNameByHandleW(handle, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()),
                                                  FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return buffer;
}

std::wstring Wide(const std::string& local) {
  std::u16string wide = LocalToUtf16(local);
  return std::wstring(wide.begin(), wide.end());
}

std::string Local(const std::wstring& wide) {
  return Utf16ToLocalEscaped(std::u16string(wide.begin(), wide.end()));
}

std::string Local(const wchar_t* wide) { return Local(std::wstring(wide)); }

std::string Utf8(const std::wstring& wide) {
  std::u16string units(wide.begin(), wide.end());
  int n = Utf16ToCodePage(kCodePageUtf8, units.c_str(), nullptr, 0);
  if (n <= 1) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  if (Utf16ToCodePage(kCodePageUtf8, units.c_str(), utf8.data(), n) != n) return {};
  utf8.pop_back();
  return utf8;
}

std::wstring WideFromUtf8(const std::string& utf8) {
  int n = CodePageToUtf16(kCodePageUtf8, utf8.c_str(), nullptr, 0);
  if (n <= 1) return {};
  std::u16string units(static_cast<size_t>(n), u'\0');
  if (CodePageToUtf16(kCodePageUtf8, utf8.c_str(), units.data(), n) != n) return {};
  units.pop_back();
  return std::wstring(units.begin(), units.end());
}

std::wstring WidePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) return {};
  std::wstring wide = Wide(path);
  if (wide.size() < kShortPathLimit || !(IsDriveAbsolute(wide) || IsUnc(wide))) return wide;
  // The prefixed form is taken literally, so it must be whole already: the
  // system resolves "." and ".." and the slashes here, as it does for a
  // short path.
  std::wstring whole = FullPath(wide);
  return whole.empty() ? wide : Prefixed(whole);
}

std::wstring FolderPathAsBelow(const std::string& path) {
  if (path.find('\0') != std::string::npos) return {};
  std::wstring wide = Wide(path);
  // With a separator after it, the last name is one that a path goes on
  // below: the system keeps a final space or dot of it, as it does in the
  // paths of the folder's items.
  if (wide.empty() || !IsSeparator(wide.back())) wide.push_back(L'\\');
  std::wstring whole = FullPath(wide);
  if (whole.empty()) return {};
  // "C:\" keeps its separator: without it, it would name the current folder
  // of drive C.
  while (whole.size() > 3 && IsSeparator(whole.back())) whole.pop_back();
  return Prefixed(whole);
}

std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (n == 0) {
    // The system has no English messages: its own language then.
    n = FormatMessageW(flags, nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  }
  std::string cause = n > 0 && text != nullptr ? Utf8(std::wstring(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  std::replace(cause.begin(), cause.end(), '\n', ' ');
  std::replace(cause.begin(), cause.end(), '\r', ' ');
  while (!cause.empty() && (cause.back() == ' ' || cause.back() == '.')) cause.pop_back();
  if (cause.empty()) cause = "error " + std::to_string(error);
  return cause;
}

}  // namespace tovik::platform::win32

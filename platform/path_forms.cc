// The program's form of a path and the platform's own, which both platforms
// map the same way: the native form is UTF-8 with the platform's separator.
#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/local_text.h"

namespace tovik::platform {
namespace {

#ifdef _WIN32
constexpr char kNativeSeparator = '\\';
#else
constexpr char kNativeSeparator = '/';
#endif

// Windows takes a slash for a separator as well; on Linux a backslash is a
// character of a name.
std::string WithNativeSeparators(std::string native) {
#ifdef _WIN32
  std::replace(native.begin(), native.end(), '/', '\\');
#endif
  return native;
}

}  // namespace

std::string NativePath(const std::string& path) {
  // No call can take a zero byte: such a path names nothing.
  if (path.find('\0') != std::string::npos) return {};
  // ASCII reads the same in both forms, and most paths are ASCII.
  bool ascii = std::all_of(path.begin(), path.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string native = ascii ? path : LocalEscapedToUtf8(path);
  // Only now are the separators mapped: in UTF-8 the byte 0x5C is always a
  // backslash, never the second half of a double-byte character, and no
  // escape gives one back.
  std::replace(native.begin(), native.end(), '\\', kNativeSeparator);
  return native;
}

std::string ProgramPath(const std::string& nativePath) {
  std::string path = Utf8ToLocalEscaped(nativePath);
  std::string result;
  result.reserve(path.size());
  // A slash is a separator only outside double-byte characters; 0x2F is never
  // a trailing byte in Shift_JIS, but the scan keeps the rule in one shape.
  for (size_t i = 0; i < path.size();) {
    size_t n = LocalCharLength(path, i);
    if (n == 1 && path[i] == '/') {
      result.push_back('\\');
    } else {
      result.append(path, i, n);
    }
    i += n;
  }
  return result;
}

std::string DisplayPath(const std::string& path) {
  std::string shown = ProgramPath(NativePath(path));
  for (size_t i = 0; i < shown.size(); i += LocalCharLength(shown, i)) {
    if (shown[i] == '\\' && LocalCharLength(shown, i) == 1) shown[i] = kNativeSeparator;
  }
  return shown;
}

bool FaithfulProgramPath(const std::string& nativePath, std::string* path) {
  std::string candidate = ProgramPath(nativePath);
  if (NativePath(candidate) != WithNativeSeparators(nativePath)) return false;
  *path = std::move(candidate);
  return true;
}

bool ExactProgramPath(const std::string& nativePath, std::string* path) {
  return LocalCodePageHolds(nativePath) && FaithfulProgramPath(nativePath, path);
}

}  // namespace tovik::platform

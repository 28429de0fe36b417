#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"
#include "platform/local_text.h"
#include "platform/path_split.h"

namespace tovik::platform {
namespace {

std::string ConfigHome() {
  // A relative or empty XDG_CONFIG_HOME is ignored, as the base-directory
  // rules ask.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr) return {};
    home = entry->pw_dir;
  }
  return std::string(home) + "/.config";
}

// A key or value name, relative to the configuration folder, in the file
// system's form: its components in UTF-8 joined by slashes. The path is cut
// before it is converted, so that a trailing byte 0x5C of a double-byte
// character is never taken for a separator. False for an empty or absolute
// name and for one that climbs out with "..".
bool NativeRelative(const std::string& local, std::string* native) {
  if (local.empty() || IsPathSeparator(local[0]) || !StepsBelow(local)) return false;
  native->clear();
  bool first = true;
  for (std::string_view part : SplitProgramPath(local)) {
    if (!first) native->push_back('/');
    first = false;
    *native += LocalEscapedToUtf8(std::string(part));
  }
  return true;
}

// The configuration folder stands for HKCU\Software, so a key below that
// branch ("Software\TOVIK") names the folder of its remaining path ("TOVIK").
std::string WithoutSoftwareBranch(const std::string& key) {
  constexpr std::string_view kBranch = "software\\";
  if (key.size() <= kBranch.size() || !StartsWithIgnoringAsciiCase(key, kBranch)) return key;
  return key.substr(kBranch.size());
}

}  // namespace

bool ReadUserRegistryValue(const std::string& key, const std::string& name, size_t maxBytes,
                           std::string* value) {
  std::string base = ConfigHome();
  std::string keyPath, valueName;
  if (base.empty() || !NativeRelative(WithoutSoftwareBranch(key), &keyPath) ||
      !NativeRelative(name, &valueName)) {
    return false;
  }
  std::string path = base + "/" + keyPath + "/" + valueName;

  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return false;
  }
  // A UTF-8 text takes at most four bytes for every byte it becomes in the
  // local code page, plus a line break; a longer file cannot fit.
  const size_t limit = std::min<size_t>(maxBytes, size_t{1} << 20) * 4 + 2;
  std::vector<char> buffer(limit + 1);
  size_t used = 0;
  while (used < buffer.size()) {
    ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);
  if (used > limit) return false;

  std::string text(buffer.data(), used);
  // The file is usually written by a text editor or echo, so one final line
  // break is not part of the value.
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
  }
  // The value is usually a folder, so what the code page cannot hold is kept
  // in the escape that the file layer restores, never lost to "?".
  std::string local = Utf8ToLocalEscaped(text);
  // The registry counts the terminating zero, and the whole stored value must
  // fit even when a zero byte ends the text earlier.
  if (local.size() + 1 > maxBytes) return false;
  *value = local.substr(0, local.find('\0'));
  return true;
}

}  // namespace tovik::platform

// A native path (UTF-8, see NativePath) as std::filesystem takes it, and
// back. The library reads a narrow string in the ANSI code page on Windows,
// which garbles every name that code page lacks, so a native path always goes
// through char8_t, which both systems read as UTF-8.
#pragma once

#include <filesystem>
#include <string>

namespace tovik::platform {

inline std::filesystem::path FsPath(const std::string& nativePath) {
  return std::filesystem::path(std::u8string(nativePath.begin(), nativePath.end()));
}

inline std::string NativeOf(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace tovik::platform

// A native path from UTF-8 text on every platform. A plain std::string is
// taken in the C library's multibyte encoding by std::filesystem on Windows
// (each byte a character under the "C" locale), while path::string() gives
// UTF-8 back: tests that name files in Japanese make their paths here, and
// reach a path of the program's form through its native form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace tovik::test {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The native path of a path in the program's form (local code page, backslashes).
inline std::filesystem::path NativeOf(const std::string& program) {
  return Utf8Path(platform::NativePath(program));
}

}  // namespace tovik::test

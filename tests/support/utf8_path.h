// A native path from UTF-8 text on every platform. A plain std::string is
// taken in the C library's multibyte encoding by std::filesystem on Windows
// (each byte a character under the "C" locale), while path::string() gives
// UTF-8 back: tests that name files in Japanese make their paths here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tovik::testing {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace tovik::testing

// Archives made byte by byte (archive_builder.h), and temporary folders, for
// the package tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/package/archive_builder.h"

namespace tovik::testing {

// "ソ" and "表" in Shift_JIS (trailing byte 0x5C) and in UTF-8.
inline const std::string kSo = "\x83\x5C";
inline const std::string kSoUtf8 = "\xE3\x82\xBD";
inline const std::string kHyo = "\x95\x5C";
inline const std::string kHyoUtf8 = "\xE8\xA1\xA8";

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovik-pack-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    native_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(native_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& native() const { return native_; }
  // The folder as the program names it: local code page, backslashes.
  std::string program() const { return platform::ProgramPath(native_.string()); }

 private:
  std::filesystem::path native_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tovik::testing

// A fresh folder of a test's own under the system's temporary folder, made
// with the standard library only, so that the same tests build everywhere.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/file.h"

namespace tovik::testing {

// Makes a new folder named prefix and six random letters in the temporary
// folder and returns its path; an empty path when none could be made. A name
// that exists already is never taken, so two tests never share a folder.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    const std::filesystem::path path = parent / name;
    if (std::filesystem::create_directory(path, ec)) return path;
  }
  return {};
}

// A folder of MakeTempFolder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tovik-test-")
      : native_(MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    if (!native_.empty()) std::filesystem::remove_all(native_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& native() const { return native_; }
  // The folder as the program names it: local code page, backslashes.
  std::string program() const { return platform::ProgramPath(native_.string()); }

 private:
  std::filesystem::path native_;
};

}  // namespace tovik::testing

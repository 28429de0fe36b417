// Archives made byte by byte (archive_builder.h), names with a backslash
// as trailing byte, and the tree of a folder, for the package tests; the
// test folder and whole-file I/O come from tests/support/.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/package/archive_builder.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/utf8_path.h"

namespace tovik::test {

// "ソ" and "表" in Shift_JIS (trailing byte 0x5C) and in UTF-8.
inline const std::string kSo = "\x83\x5C";
inline const std::string kSoUtf8 = "\xE3\x82\xBD";
inline const std::string kHyo = "\x95\x5C";
inline const std::string kHyoUtf8 = "\xE8\xA1\xA8";

// A folder as the program names it: local code page, backslashes.
inline std::string ProgramFolder(const std::filesystem::path& folder) {
  return platform::ProgramPath(folder.string());
}

// Every item below root by relative path: "/" for a folder, else the content.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = std::filesystem::relative(item.path(), root).string();
    tree[name] = item.is_directory() ? "/" : ReadBytes(item.path());
  }
  return tree;
}

}  // namespace tovik::test

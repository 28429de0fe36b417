// Whole files as bytes, for the tests of every area: what a test plants and
// what it reads back to compare.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tovik::test {

// Writes bytes as the whole file, replacing it; false when it cannot be written.
inline bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// The file's bytes; "" when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tovik::test

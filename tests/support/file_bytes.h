// Whole files as bytes, for the tests of every area: what a test plants and
// what it reads back to compare.
#pragma once

#include <cstddef>
#include <cstdint>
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

// size bytes that differ from place to place, the same for the same seed:
// data whose every piece a copy or a checksum has to get right.
inline std::string VaryingBytes(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t x = seed;
  for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return data;
}

}  // namespace tovik::test

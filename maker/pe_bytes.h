// Helpers that the PE image, its resource tree and the installer's resources
// share: little-endian fields at an offset of a byte string, alignment, and
// the one-line failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/little_endian.h"

namespace tovik::maker::pe {

inline bool Fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

inline uint64_t AlignUp(uint64_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

inline uint16_t Le16At(const std::string& bytes, size_t at) {
  return platform::GetLe16(bytes.data() + at);
}
inline uint32_t Le32At(const std::string& bytes, size_t at) {
  return platform::GetLe32(bytes.data() + at);
}

inline void SetLe(std::string* bytes, size_t at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void SetLe16(std::string* bytes, size_t at, uint16_t value) { SetLe(bytes, at, value, 2); }
inline void SetLe32(std::string* bytes, size_t at, uint32_t value) { SetLe(bytes, at, value, 4); }

}  // namespace tovik::maker::pe

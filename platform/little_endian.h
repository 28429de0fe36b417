// Little-endian integers in byte strings, as every file format of the
// program stores them (the pack archive, the resource bundle, BMP and ICO).
// Portable: no system header, no dependence on the machine's own byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovik::platform {

// The unsigned value of the bytes (at most 8) at p, least significant first.
inline uint64_t GetLe(const void* p, size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(p);
  uint64_t value = 0;
  for (size_t i = bytes; i > 0; --i) value = (value << 8) | b[i - 1];
  return value;
}
inline uint16_t GetLe16(const void* p) { return static_cast<uint16_t>(GetLe(p, 2)); }
inline uint32_t GetLe32(const void* p) { return static_cast<uint32_t>(GetLe(p, 4)); }

// Appends the low bytes (at most 8) of value to out, least significant first.
inline void PutLe(std::string* out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
inline void PutLe16(std::string* out, uint16_t value) { PutLe(out, value, 2); }
inline void PutLe32(std::string* out, uint32_t value) { PutLe(out, value, 4); }

}  // namespace tovik::platform

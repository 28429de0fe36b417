// CRC-32, the polynomial of zip and PNG (0xEDB88320), computed by zlib.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tovik::platform {

// CRC-32 of size bytes, continuing from crc.
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);
// The CRC-32 of two byte strings one after the other, from the CRC-32 of each
// and the second one's length.
uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize);

}  // namespace tovik::platform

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

// The CRC-32s of the bytes of one file, taken by a reader that goes through
// the file anyway (the check of an installer's contents), so that a copy of
// those bytes can stay in the kernel and still be told their CRC-32.
class RangeCrcs {
 public:
  virtual ~RangeCrcs() = default;
  // The CRC-32 of the size bytes at offset of the file. Waits for the reader
  // where it has not come so far, and reads the bytes that it did not take
  // itself. False when the file ends before them; a failing read throws
  // FileError.
  [[nodiscard]] virtual bool CrcOf(uint64_t offset, uint64_t size, uint32_t* crc) = 0;
};

}  // namespace tovik::platform

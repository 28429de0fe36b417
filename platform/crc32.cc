#include "platform/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tovik::platform {

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  // zlib's, which is several times faster than a table walked a byte at a
  // time; it takes at most 4 GiB a call.
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    auto n = static_cast<uInt>(std::min<size_t>(size, std::numeric_limits<uInt>::max()));
    crc = static_cast<uint32_t>(::crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

uint32_t Crc32Combine(uint32_t first, uint32_t second, uint64_t secondSize) {
  // zlib's length is a long, which holds 31 bits on Windows: the first CRC
  // is carried over the zeros of a long second string a share at a time
  // (combining with the CRC 0 of nothing moves it on), then the second is
  // added.
  constexpr uint64_t kShare = uint64_t{1} << 30;
  for (; secondSize > kShare; secondSize -= kShare) {
    first = static_cast<uint32_t>(::crc32_combine(first, 0, static_cast<z_off_t>(kShare)));
  }
  return static_cast<uint32_t>(::crc32_combine(first, second, static_cast<z_off_t>(secondSize)));
}

}  // namespace tovik::platform

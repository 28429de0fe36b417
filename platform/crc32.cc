#include "platform/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOVIK_CRC32_FOLDING 1
#endif

namespace tovik::platform {

#ifdef TOVIK_CRC32_FOLDING
namespace {

#define TOVIK_FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

TOVIK_FOLDING_TARGET inline __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried over the bytes that k stands for, then added to next.
TOVIK_FOLDING_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC-32 register (not inverted) after the size bytes at p, size a
// multiple of 16 and at least 64: the bytes are folded 64 at a time with
// carry-less multiplications, then reduced to 32 bits (Barrett). Several
// times faster than zlib's tables, whose speed bounded the check of a large
// installer's contents.
TOVIK_FOLDING_TARGET uint32_t FoldCrc(uint32_t reg, const uint8_t* p, size_t size) {
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  size -= 64;
  const __m128i by64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  for (; size >= 64; size -= 64, p += 64) {
    x1 = Fold(x1, by64, Load(p));
    x2 = Fold(x2, by64, Load(p + 16));
    x3 = Fold(x3, by64, Load(p + 32));
    x4 = Fold(x4, by64, Load(p + 48));
  }
  const __m128i by16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  x1 = Fold(Fold(Fold(x1, by16, x2), by16, x3), by16, x4);
  for (; size >= 16; size -= 16, p += 16) x1 = Fold(x1, by16, Load(p));
  // 128 bits to 64, then to 32 with 32 zero bits added, then Barrett.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(by16, x1, 0x01));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x1 = _mm_xor_si128(
      _mm_srli_si128(x1, 4),
      _mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, 0x163cd6124), 0x00));
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10), low32);
  x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(t, barrett, 0x00));
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return can;
}

}  // namespace
#endif

uint32_t Crc32(const void* data, size_t size, uint32_t crc) {
  // zlib's, which is several times faster than a table walked a byte at a
  // time; it takes at most 4 GiB a call. Where the processor multiplies
  // without carries, all but the last few bytes are folded instead.
  const auto* p = static_cast<const Bytef*>(data);
#ifdef TOVIK_CRC32_FOLDING
  if (size >= 256 && CanFold()) {
    const size_t folded = size & ~size_t{15};
    crc = ~FoldCrc(~crc, p, folded);
    p += folded;
    size -= folded;
  }
#endif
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

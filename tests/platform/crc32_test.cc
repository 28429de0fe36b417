#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_bytes.h"

namespace tovik::platform {
namespace {

TEST(Crc32Test, MatchesTheKnownCheckValue) { EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u); }

// The CRC-32 a bit at a time, as the polynomial defines it.
uint32_t BitwiseCrc32(const char* data, size_t size, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Every length around the sizes where the bytes are folded rather than
// looked up (several blocks of 64, a rest of 16s, a tail of single bytes),
// from every alignment and continuing from a CRC.
TEST(Crc32Test, MatchesTheBitwiseCrcAtEveryLengthAndAlignment) {
  const std::string bytes = test::VaryingBytes(1300, 4);
  for (size_t at = 0; at < 16; ++at) {
    for (size_t size = 0; size + at <= 1300; size += (size < 300 ? 1 : 37)) {
      SCOPED_TRACE(testing::Message() << at << " " << size);
      ASSERT_EQ(Crc32(bytes.data() + at, size), BitwiseCrc32(bytes.data() + at, size, 0));
      ASSERT_EQ(Crc32(bytes.data() + at, size, 0x12345678),
                BitwiseCrc32(bytes.data() + at, size, 0x12345678));
    }
  }
  const std::string ones(4096, '\xff');
  EXPECT_EQ(Crc32(ones.data(), ones.size()), BitwiseCrc32(ones.data(), ones.size(), 0));
}

TEST(Crc32Test, CombinedCrcIsThatOfTheTwoStringsInARow) {
  const std::string first = test::VaryingBytes(333, 1), second = test::VaryingBytes(4097, 2);
  const std::string both = first + second;
  EXPECT_EQ(Crc32Combine(Crc32(first.data(), first.size()), Crc32(second.data(), second.size()),
                         second.size()),
            Crc32(both.data(), both.size()));
  EXPECT_EQ(Crc32Combine(Crc32(first.data(), first.size()), 0, 0),
            Crc32(first.data(), first.size()));
}

}  // namespace
}  // namespace tovik::platform

#include "platform/little_endian.h"

#include <gtest/gtest.h>

#include <string>

namespace tovik::platform {
namespace {

TEST(LittleEndianTest, ReadsAndWritesTheLowByteFirst) {
  // Bytes with the high bit set must not spread their sign into the value.
  const std::string bytes("\x01\x80\xFE\xFF\x7F\x00\x00\xFF", 8);
  EXPECT_EQ(GetLe(bytes.data(), 1), 0x01u);
  EXPECT_EQ(GetLe16(bytes.data() + 1), 0xFE80u);
  EXPECT_EQ(GetLe32(bytes.data() + 2), 0x007FFFFEu);
  EXPECT_EQ(GetLe(bytes.data(), 8), 0xFF00007FFFFE8001ull);
  EXPECT_EQ(GetLe(bytes.data(), 0), 0u);

  std::string out;
  PutLe16(&out, 0xFE80);
  PutLe32(&out, 0x7FFFFE01);
  PutLe(&out, 0xFF00007FFFFE8001ull, 8);
  PutLe(&out, 0x1234, 1);  // only the low byte
  EXPECT_EQ(out, std::string("\x80\xFE\x01\xFE\xFF\x7F\x01\x80\xFE\xFF\x7F\x00\x00\xFF\x34", 15));
  for (size_t size : {1, 2, 4, 8}) {
    std::string round;
    PutLe(&round, GetLe(bytes.data(), size), size);
    EXPECT_EQ(round, bytes.substr(0, size)) << size;
  }
}

}  // namespace
}  // namespace tovik::platform

#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_bytes.h"

namespace tovik::platform {
namespace {

TEST(Crc32Test, MatchesTheKnownCheckValue) { EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u); }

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

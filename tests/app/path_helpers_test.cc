#include "app/path_helpers.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

// "ソ" and "表" in Shift_JIS: both end in the byte of the backslash.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";

TEST(PathHelpers, RemoveTrailingChar) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\host\\", "C:\\host"},
      {"C:\\host", "C:\\host"},
      {"a\\\\", "a\\"},  // exactly one backslash goes
      {"\\", ""},
      {"", ""},
      {"gadget\\" + kSo, "gadget\\" + kSo},  // the folder name ends in ソ
      {"gadget\\" + kSo + "\\", "gadget\\" + kSo},
      {kHyo, kHyo},
      {"\xB1\\", "\xB1"},  // a half-width katakana is one byte
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(RemoveTrailingChar(text, '\\'), expected) << text;
}

TEST(PathHelpers, AddTrailingChar) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\host", "C:\\host\\"},
      {"C:\\host\\", "C:\\host\\"},
      {"", "\\"},
      {"host\\" + kSo, "host\\" + kSo + "\\"},
      {kSo + "\\", kSo + "\\"},
      {"x\\" + kHyo, "x\\" + kHyo + "\\"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(AddTrailingChar(text, '\\'), expected) << text;
}

}  // namespace
}  // namespace tovik

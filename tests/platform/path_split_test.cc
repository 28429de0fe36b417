/*
 * Runs one table of program paths through SplitProgramPath and both forms of StepsBelow. The split
 * keeps empty and "." parts, while the steps drop them; a ".." part anywhere makes StepsBelow
 * false and leaves no steps, even when the path would come back to where it began.
 */
#include "platform/path_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::platform {
namespace {

using Parts = std::vector<std::string>;

// Copies the views into strings so that they compare with the table's parts.
Parts Strings(const std::vector<std::string_view>& views) {
  return Parts(views.begin(), views.end());
}

// "ソ" and "表", whose trailing byte is 0x5C, the backslash; and a lead byte
// before a slash, which cannot trail it.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";

// For kSo, a backslash and kHyo the bytes are 83 5C 5C 95 5C, and only the second 5C cuts. Names
// such as "..a" and "a.." merely contain dots and stay ordinary steps.
TEST(PathSplitTest, CutsAtSeparatorsOutsideDoubleByteCharacters) {
  struct Case {
    std::string path;
    Parts all;    // SplitProgramPath
    bool below;   // StepsBelow
    Parts steps;  // its steps
  } cases[] = {
      {"", {""}, true, {}},
      {"a", {"a"}, true, {"a"}},
      {"a\\b/c", {"a", "b", "c"}, true, {"a", "b", "c"}},
      {"a\\\\b", {"a", "", "b"}, true, {"a", "b"}},
      {"a\\.\\b\\.", {"a", ".", "b", "."}, true, {"a", "b"}},
      {"a\\b\\", {"a", "b", ""}, true, {"a", "b"}},
      {".\\", {".", ""}, true, {}},
      {"\\a", {"", "a"}, true, {"a"}},
      {"..", {".."}, false, {}},
      {"a\\..\\b", {"a", "..", "b"}, false, {}},
      {"a/..", {"a", ".."}, false, {}},
      {"a\\..\\", {"a", "..", ""}, false, {}},
      {"...\\..a\\a..", {"...", "..a", "a.."}, true, {"...", "..a", "a.."}},
      {kSo, {kSo}, true, {kSo}},
      {kSo + "\\" + kHyo, {kSo, kHyo}, true, {kSo, kHyo}},
      {"a" + kSo + "\\b", {"a" + kSo, "b"}, true, {"a" + kSo, "b"}},
      {kSo + "\\\\..", {kSo, "", ".."}, false, {}},
      {"\x83/a", {"\x83", "a"}, true, {"\x83", "a"}},
      {"a\\\x83", {"a", "\x83"}, true, {"a", "\x83"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Strings(SplitProgramPath(c.path)), c.all) << c.path;
    // Filled beforehand to show that old contents are replaced, also when the answer is false.
    std::vector<std::string_view> steps = {"left over"};
    EXPECT_EQ(StepsBelow(c.path, &steps), c.below) << c.path;
    EXPECT_EQ(Strings(steps), c.steps) << c.path;
    EXPECT_EQ(StepsBelow(c.path), c.below) << c.path;
  }
}

}  // namespace
}  // namespace tovik::platform

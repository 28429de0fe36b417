// Program paths cut into their components. A program path is local text with
// backslash separators; the slash separates as well, as Windows takes it for
// one. A separator counts only outside double-byte characters: the trailing
// byte of "ソ" (83 5C) is 0x5C, the backslash, and no separator.
#pragma once

#include <string_view>
#include <vector>

namespace tovik::platform {

// True for a byte that separates components where it stands alone.
[[nodiscard]] inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Every component of path between its separators, empty and "." ones
// included: "a\\\\b\\" gives "a", "", "b", ""; the empty path gives one empty
// component. The components are views into path.
std::vector<std::string_view> SplitProgramPath(std::string_view path);

// The names that path, read below a folder, steps down through: its
// components without the empty and "." ones, which name no step. False when a
// component is "..", which would climb out of the folder; steps (when given)
// is then empty. Whether path begins with a separator or a drive is for the
// caller to judge.
[[nodiscard]] bool StepsBelow(std::string_view path,
                              std::vector<std::string_view>* steps = nullptr);

}  // namespace tovik::platform

/*
 * One forward scan cuts a path at its separators; a filter then keeps the names that lead
 * downwards.
 */
#include "platform/path_split.h"

#include "platform/codepage.h"

namespace tovik::platform {

std::vector<std::string_view> SplitProgramPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < path.size();) {
    size_t n = LocalCharLength(path, i);
    if (n == 1 && IsPathSeparator(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
    i += n;
  }
  // Pushed even when nothing is left, so the result has at least one component.
  parts.push_back(path.substr(start));
  return parts;
}

bool StepsBelow(std::string_view path, std::vector<std::string_view>* steps) {
  std::vector<std::string_view> kept;
  for (std::string_view part : SplitProgramPath(path)) {
    // Even a\..\b is refused, though it would end inside the folder.
    if (part == "..") {
      if (steps != nullptr) steps->clear();
      return false;
    }
    if (!part.empty() && part != ".") kept.push_back(part);
  }
  if (steps != nullptr) *steps = std::move(kept);
  return true;
}

}  // namespace tovik::platform

#include "package/user_file_patterns.h"

#include <vector>

#include "package/pack_names.h"
#include "platform/codepage.h"
#include "platform/path_split.h"

namespace tovik {
namespace {

// True when the component name matches the component pattern, both folded.
// The wildcards are single bytes that no double-byte character holds (0x2A,
// 0x3F lie below every trailing byte), so the pattern is read character by
// character and a "*" backtracks one character of the name at a time.
bool ComponentMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    const size_t nameChar = platform::LocalCharLength(name, n);
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = ++p;
      resumeAt = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t patternChar = platform::LocalCharLength(pattern, p);
      if (pattern[p] == '?' || pattern.substr(p, patternChar) == name.substr(n, nameChar)) {
        p += patternChar;
        n += nameChar;
        continue;
      }
    }
    if (starAt == std::string_view::npos) return false;
    // The last "*" takes one more character of the name.
    p = starAt;
    resumeAt += platform::LocalCharLength(name, resumeAt);
    n = resumeAt;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsUserFilePattern(std::string_view pattern, std::string* why) {
  // A digit, which can trail no lead byte, so that a lone lead byte before
  // a wildcard stays alone and is refused as it is in a name.
  std::string asName(pattern);
  for (char& c : asName) {
    if (c == '*' || c == '?') c = '0';
  }
  return NameCanBeCreated(asName, why);
}

bool UserFileMatches(std::string_view pattern, std::string_view name) {
  if (!IsUserFilePattern(pattern)) return false;
  const std::string foldedPattern = platform::LocalFoldCase(pattern);
  const std::string foldedName = platform::LocalFoldCase(name);
  const std::vector<std::string_view> patternParts = platform::SplitProgramPath(foldedPattern);
  const std::vector<std::string_view> nameParts = platform::SplitProgramPath(foldedName);
  if (patternParts.size() != nameParts.size()) return false;
  for (size_t i = 0; i < patternParts.size(); ++i) {
    if (!ComponentMatches(patternParts[i], nameParts[i])) return false;
  }
  return true;
}

}  // namespace tovik

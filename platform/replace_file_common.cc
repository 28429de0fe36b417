#include "platform/replace_file_common.h"

#include <algorithm>
#include <string>

namespace tovik::platform {
uint64_t ReplacementWriter(std::string_view rest, uint64_t maxProcessId) {
  size_t dash = rest.find('-');
  auto digits = [](std::string_view s) {
    // At most 18 digits stay below 2^64, so std::stoull below cannot throw out_of_range.
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The split is at the first dash, so "12-3-4" gives 0: "3-4" is not all digits.
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) ||
      !digits(rest.substr(dash + 1))) {
    return 0;
  }
  uint64_t pid = std::stoull(std::string(rest.substr(0, dash)));
  return pid > 0 && pid <= maxProcessId ? pid : 0;
}

bool ReplaceFileContents(Disk& disk, const std::string& path, std::string_view bytes,
                         FileProblem* problem, std::optional<unsigned> mode) {
  FileReplacement replacement(path, mode);
  auto fail = [problem](FileProblem why) {
    if (problem != nullptr) *problem = why;
    return false;
  };
  if (!disk.BeginReplacement(replacement)) return fail(replacement.problem());
  try {
    disk.Write(replacement.file(), bytes.data(), bytes.size());
  } catch (const FileError& error) {
    return fail(error.problem());
  }
  if (!disk.CommitReplacement(replacement)) return fail(replacement.problem());
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  RealDisk disk;
  return ReplaceFileContents(disk, path, bytes);
}

}  // namespace tovik::platform

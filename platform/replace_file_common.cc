#include "platform/replace_file_common.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace tovik::platform {
namespace {

std::atomic<ReplaceStep> failureStep{ReplaceStep::None};

}  // namespace

uint64_t ReplacementWriter(std::string_view rest, uint64_t maxProcessId) {
  size_t dash = rest.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) ||
      !digits(rest.substr(dash + 1))) {
    return 0;
  }
  uint64_t pid = std::stoull(std::string(rest.substr(0, dash)));
  return pid > 0 && pid <= maxProcessId ? pid : 0;
}

bool ReplaceFailureWanted(ReplaceStep step) { return failureStep.load() == step; }

void SetReplaceFailureForTesting(ReplaceStep step) { failureStep.store(step); }

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  FileReplacement replacement(path);
  if (!replacement.Begin()) return false;
  try {
    replacement.file().Write(bytes.data(), bytes.size());
  } catch (const FileError&) {
    return false;
  }
  return replacement.Commit();
}

}  // namespace tovik::platform

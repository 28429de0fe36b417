// What both platforms' FileReplacement share: the names of its new files,
// ".<name>.~<pid>-<n>", read alike when they look for the files of writers
// that died.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/replace_file.h"

namespace tovik::platform {

// The process id in rest, what follows ".<name>.~" in such a name: "<pid>-<n>"
// with up to 18 digits each; 0 when rest is no such text or the id is over
// maxProcessId.
uint64_t ReplacementWriter(std::string_view rest, uint64_t maxProcessId);

}  // namespace tovik::platform

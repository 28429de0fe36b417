// Replacing a file's whole content so that no reader, crash or full disk ever
// sees it half written.
#pragma once

#include <string>
#include <string_view>

namespace tovik::platform {

// Makes the file at path (program form) hold exactly bytes: they are written to
// a new file in the same folder, pushed to the disk and renamed over the old
// file, which keeps its permissions. On any failure returns false, the old file
// stays as it was and the new file is removed. Throws nothing.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// The steps of a replacement, so that a test can make one of them fail.
enum class ReplaceStep { None, Create, Write, Flush, Rename };

// For tests: every later replacement fails at step, as a failing disk would
// there, until this is called again with ReplaceStep::None.
void SetReplaceFailureForTesting(ReplaceStep step);

}  // namespace tovik::platform

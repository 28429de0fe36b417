// Replacing a file's whole content so that no reader, crash or full disk ever
// sees it half written.
#pragma once

#include <string>
#include <string_view>

namespace tovik::platform {

// Makes the file at path (program form) hold exactly bytes: they are written to
// a new file in the same folder, ".<name>.~<pid>-<n>", pushed to the disk and
// renamed over the old file. The result keeps the old file's owner, group,
// mode and extended attributes (access control lists among them). Returns
// false, leaving the old file as it was and removing the new one, on any
// failure: an old file that the caller may not write or that has no write bit
// at all (read-only even to root), attributes that cannot be kept, a failing
// disk. Throws nothing.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// Removes the new files that replacements of the file at path (program form)
// left beside it when their writer died before renaming: those named as
// above whose process no longer runs. A file of a writer that still runs is
// never touched, so this is safe at any time. Returns how many were removed.
int RemoveStaleReplaceTemps(const std::string& path);

// The steps of a replacement, so that a test can make one of them fail.
enum class ReplaceStep { None, Create, Write, Flush, Rename };

// For tests: every later replacement fails at step, as a failing disk would
// there, until this is called again with ReplaceStep::None.
void SetReplaceFailureForTesting(ReplaceStep step);

}  // namespace tovik::platform

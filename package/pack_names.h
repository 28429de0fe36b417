// The rules for names inside a pack archive: how a name is cut into
// characters and components, compared without regard to letter case, and
// tested for leaving the destination folder. Names are program paths: local
// code page, backslash separators.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/path_split.h"

namespace tovik {

// Characters are cut with platform::LocalCharLength; names are compared
// without regard to case as Windows compares them, through
// platform::LocalFoldCase.

// The name with its letters folded (platform::LocalFoldCase): two names that
// fold alike are one file on Windows.
inline std::string FoldName(std::string_view name) { return platform::LocalFoldCase(name); }

// The components of name between separators that stand outside double-byte
// characters, empty ones included ("a\\\\b" gives "a", "", "b"): a name is a
// program path and is cut as every program path is.
inline std::vector<std::string_view> SplitName(std::string_view name) {
  return platform::SplitProgramPath(name);
}

// True when name, put after a destination folder, would name something
// outside it: it begins with a separator or with a drive letter and a colon,
// or one of its components is "..".
[[nodiscard]] bool NameLeavesDestination(std::string_view name);

// The key under which name lands on disk: the components of its UTF-8 form
// (the form the file layer creates), empty and "." components left out,
// joined by backslashes, the letters folded (FoldName) unless fold is false. Two
// names with the same folded key name the same item on a file system that
// ignores letter case, and also when their bytes differ but convert to the
// same characters.
std::string NameKey(std::string_view name, bool fold = true);

// The key (as NameKey) of the folder that holds name; empty for an item that
// lies directly in the destination.
std::string ParentKey(std::string_view name, bool fold = true);

// True when name, put below any destination folder, can be created on Linux
// and on Windows as the item it names and no other. Otherwise false, with why
// (when given) set to a short ASCII reason that does not quote the name.
// Refused: an empty name, a name that leaves the destination, zero bytes,
// bytes that do not come back the same from UTF-8, a name too long for a path,
// and components that are empty, ".", too long, or that Windows cannot create.
// The name of a folder (folder true) may end in one backslash.
[[nodiscard]] bool NameCanBeCreated(std::string_view name, std::string* why = nullptr,
                                    bool folder = false);

}  // namespace tovik

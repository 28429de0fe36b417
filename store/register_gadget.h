// Entering an installed gadget into the host's list of enabled gadgets.
#pragma once

#include <string>

#include "platform/disk.h"

namespace tovik {

// Marks the gadget listName open in the list file at listPath (program form),
// adding it when the list has no entry of that name, and writes the list back.
// A missing file counts as an empty list. Returns false, leaving the file as
// it was, when an existing file cannot be read or is no list, when the list
// does not fit in the memory the process may have, or when the new list
// cannot be written, with problem (when given) set to why, in the user's
// terms: the file layer's problem when the file cannot be opened, read or
// written, Unreadable for a file that is no list (empty, in another encoding,
// broken, or nested past the parser's bounds), TooLarge for a list too long
// to hold. The list is written through disk. Throws nothing.
[[nodiscard]] bool RegisterGadget(platform::Disk& disk, const std::string& listPath,
                                  const std::string& listName,
                                  platform::FileProblem* problem = nullptr);

}  // namespace tovik

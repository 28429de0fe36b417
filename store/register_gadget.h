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
// cannot be written. The list is written through disk. Throws nothing.
[[nodiscard]] bool RegisterGadget(platform::Disk& disk, const std::string& listPath,
                                  const std::string& listName);

}  // namespace tovik

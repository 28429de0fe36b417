// Taking a removed gadget out of the host's list of enabled gadgets.
#pragma once

#include <string>
#include <string_view>

#include "platform/disk.h"

namespace tovik {

// What CutGadgetEntries found.
enum class GadgetCut {
  NotListed,  // the document is a list without an entry of the gadget
  Cut,        // the entries were cut out
  NoList,     // the document is no list
};

// The list document with every entry of the gadget listName cut out: each
// EnableGadget element whose text is listName byte for byte and whose
// basename is "gadget", the entries that RegisterGadget makes or marks. The
// rest of the document stays byte for byte. Entries that stand inside a cut
// one stay, and only they of what it held: a byte goes when the innermost
// entry around it is one of the gadget's. out is set only for Cut.
[[nodiscard]] GadgetCut CutGadgetEntries(std::string_view document, std::string_view listName,
                                         std::string* out);

// Takes the gadget listName out of the list file at listPath (program form),
// as CutGadgetEntries does, and writes the list back through disk, replacing
// it whole. A list without an entry of the gadget, and a missing list, are
// not written: true with *wasListed false. Returns false, leaving the file as
// it was, when an existing file cannot be read or is no list, when it does
// not fit in the memory the process may have, or when the new list cannot be
// written, with problem (when given) set to why as RegisterGadget sets it.
// Throws nothing.
[[nodiscard]] bool UnregisterGadget(platform::Disk& disk, const std::string& listPath,
                                    const std::string& listName, bool* wasListed,
                                    platform::FileProblem* problem = nullptr);

}  // namespace tovik

/*
 * Tests one entry's name and data range separately, keeping no state between calls.
 */
#include "package/pack_rules.h"

#include "package/pack_names.h"

namespace tovik {

EntryRule CheckPackEntryName(const PackFile& entry, std::string* why) {
  std::string reason;
  const bool creatable = NameCanBeCreated(entry.name, &reason, entry.IsFolder());
  EntryRule rule = EntryRule::Kept;
  // Tested before creatable, since a name that leaves is uncreatable too and would otherwise be
  // reported as NameUncreatable.
  if (NameLeavesDestination(entry.name)) {
    rule = EntryRule::NameLeaves;
    if (creatable) reason = "the name leaves the destination folder";
  } else if (!creatable) {
    rule = EntryRule::NameUncreatable;
  }
  if (rule != EntryRule::Kept && why != nullptr) *why = reason;
  return rule;
}

EntryRule CheckPackEntryData(const PackFile& data, uint64_t archiveLength) {
  // Summed in 64 bits: 0xFFFFFFF0 + 0x20 gives 0x100000010, not 0x10. Data ending exactly at
  // archiveLength passes.
  if (static_cast<uint64_t>(data.dataOffset) + data.dataSize > archiveLength) {
    return EntryRule::DataBeyondEnd;
  }
  return EntryRule::Kept;
}

}  // namespace tovik

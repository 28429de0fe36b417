// The rules that an archive's entries keep to be extracted: one set, which
// the extractor applies as it goes and the authors' check (CheckPackArchive)
// reports on, so that a rule added here holds for both. Each caller words a
// broken rule itself; a switch over EntryRule without a default makes a new
// rule a build error wherever it is not yet worded.
#pragma once

#include <cstdint>
#include <string>

#include "package/pack_archive.h"

namespace tovik {

enum class EntryRule {
  Kept,
  NameLeaves,       // the name, put after the destination, names something outside it
  NameUncreatable,  // the name cannot be created as the item it names (NameCanBeCreated)
  DataBeyondEnd,    // the file's data runs past the end of the archive
};

// The first name rule that entry breaks; why, when given, then receives a
// short ASCII reason.
[[nodiscard]] EntryRule CheckPackEntryName(const PackFile& entry, std::string* why = nullptr);

// The rule for the data of a file: data (the entry itself, or the entry whose
// data it is extracted from) must lie inside an archive of archiveLength
// bytes.
[[nodiscard]] EntryRule CheckPackEntryData(const PackFile& data, uint64_t archiveLength);

}  // namespace tovik

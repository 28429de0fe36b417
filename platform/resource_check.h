// The check value of an installer's add-on: the authors' tool stamps it
// beside the pack archive and the descriptor, and the installer compares it
// with what it carries before it writes anything, so that an installer whose
// download was damaged installs nothing. (A Linux installer's resource bundle
// carries a checksum of its own; the Windows installer's PE resources carry
// this value as "BIN" 155.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "resources/resource_ids.h"

namespace tovik::platform {

inline constexpr uint16_t kResourceCheckNumber = TOVIK_BIN_RESOURCE_CHECK;

// The check value of the archive and the descriptor: the tag "TOVIKCHK", then
// for each of the two its length (8 bytes) and its CRC-32 (4 bytes), little
// endian; 32 bytes in all.
std::string MakeResourceCheck(std::string_view archive, std::string_view descriptor);

// True when check is the check value of archive and descriptor.
[[nodiscard]] bool ResourceCheckMatches(std::string_view check, std::string_view archive,
                                        std::string_view descriptor);

}  // namespace tovik::platform

// The mark that tells the bare installer for Linux from any other program:
// an ELF note that tools/installer_mark.cc puts into tovik-setup-stub, and
// that tovik-mkinstaller looks for in a stub before it makes an installer of
// it (`readelf -n` shows it as owner TOVIK).
#pragma once

#include <cstdint>

// The note's owner and what it says, with their terminating zeros.
#define TOVIK_MARK_OWNER "TOVIK"
#define TOVIK_MARK_TEXT "tovik-setup: the bare installer of one add-on"

namespace tovik::mark {

inline constexpr char kOwner[] = TOVIK_MARK_OWNER;
inline constexpr char kText[] = TOVIK_MARK_TEXT;
// The note's type, which belongs to its owner: "TVK1".
inline constexpr uint32_t kType = 0x314B5654;

}  // namespace tovik::mark

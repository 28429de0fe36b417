// The bare installer's mark (resources/installer_mark.h) as an ELF note. The
// assembler gives a section whose name begins with ".note" the note type, and
// the linker gathers it with the program's other notes into a segment that
// the loader maps and that stripping keeps; "used" keeps the compiler from
// dropping an object that no code reads.
#include "resources/installer_mark.h"

#include <cstdint>

namespace {

struct Note {
  uint32_t ownerSize;
  uint32_t textSize;
  uint32_t type;
  // Each padded to four bytes, as the notes of a segment aligned to four are.
  char owner[(sizeof(TOVIK_MARK_OWNER) + 3) / 4 * 4];
  char text[(sizeof(TOVIK_MARK_TEXT) + 3) / 4 * 4];
};

[[gnu::used, gnu::section(".note.tovik.installer"), gnu::aligned(4)]] const Note kMark = {
    sizeof(TOVIK_MARK_OWNER), sizeof(TOVIK_MARK_TEXT), tovik::mark::kType, TOVIK_MARK_OWNER,
    TOVIK_MARK_TEXT};

}  // namespace

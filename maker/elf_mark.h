// Telling the bare installer for Linux from any other file: an ELF program
// that carries the installer's mark (resources/installer_mark.h) in one of
// its note segments, as tovik-setup-stub does and a finished installer made
// of it still does before its bundle.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace tovik::maker {

// True when the first size bytes of file are an ELF program (32 or 64 bits,
// either byte order) one of whose note segments carries the mark. False, with
// why to put after the file's name, for anything else: no ELF program, a
// damaged one, one without the mark. Every offset and size is checked against
// size, and a segment is read only up to a bound. Errors of reading throw
// FileError.
bool CarriesInstallerMark(platform::File& file, uint64_t size, std::string* why);

}  // namespace tovik::maker

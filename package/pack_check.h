// The thorough check of an archive for the authors' tool: everything the
// reader takes on trust.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace tovik {

// The problems of the archive file at path, one line each in UTF-8; empty
// when there are none. Looks at the header size, the total size, every file's
// data range, every folder before its contents, name fields ending in their
// 0 byte, names that can be created (NameCanBeCreated) and that land on
// different files (NameKey).
std::vector<std::string> CheckPackArchive(const std::string& path);
// The same for the archive that fills the open file, which stays open.
std::vector<std::string> CheckPackArchive(platform::File& file);

}  // namespace tovik

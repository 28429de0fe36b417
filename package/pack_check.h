// The thorough check of an archive for the authors' tool: everything the
// reader takes on trust.
#pragma once

#include <string>
#include <vector>

namespace tovik {

// The problems of the archive file at path, one line each in UTF-8; empty
// when there are none. Looks at the header size, the total size, every file's
// data range, unique names, every folder before its contents, names that stay
// inside the destination, and name fields ending in their 0 byte.
std::vector<std::string> CheckPackArchive(const std::string& path);

}  // namespace tovik

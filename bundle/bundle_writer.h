// Writing a resource bundle (docs/resource-bundle.md) straight into a file,
// record by record: a large resource (an add-on's archive) is copied from a
// range of an open file through a bounded buffer, so that writing a bundle
// takes the same small memory whatever its resources weigh. The checksum of
// the whole file (the program that the bundle follows included) is computed
// on the way, in the same pass.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bundle/resource_bundle.h"
#include "platform/file.h"

namespace tovik::bundle {

using platform::File;
using platform::FileRange;

// The entries of a bundle whose data lies in a file: pointers into its
// entries(), each with its range.
using BundleFileData = std::vector<std::pair<const BundleEntry*, FileRange>>;

// Writes the program of the range and then bundle after it (the bytes of
// ResourceBundle::Serialize of that program) at out's position, which
// should be the file's start. The entries named in fileData (pointers into
// bundle.entries()) take their data from their range instead of from memory.
// False, with a one-line error in UTF-8, when a field does not fit the format
// or a range's file ends before the range does (a file that shrank while it
// was read); what was written by then is the caller's to throw away. Errors
// of reading and writing throw FileError.
[[nodiscard]] bool WriteBundle(const FileRange& program, const ResourceBundle& bundle,
                               const BundleFileData& fileData, File& out, std::string* error);

}  // namespace tovik::bundle

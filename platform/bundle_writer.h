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

#include "platform/file.h"
#include "platform/resource_bundle.h"

namespace tovik::platform {

// The fixed parts of the format, which the reader checks and both writers
// write.
inline constexpr char kBundleBodyMagic[8] = {'T', 'O', 'V', 'I', 'K', 'R', 'E', 'S'};
inline constexpr char kBundleTrailerMagic[8] = {'T', 'O', 'V', 'I', 'K', 'E', 'N', 'D'};
// The format's version: 2, whose checksum covers the whole file; the first
// format's covered the body alone.
inline constexpr uint32_t kBundleVersion = 2;
inline constexpr uint32_t kBundleFirstVersion = 1;
inline constexpr size_t kBundleBodyHeaderSize = 16;
inline constexpr size_t kBundleRecordHeaderSize = 10;

// Appends the body's header for count records.
void AppendBundleBodyHeader(uint32_t count, std::string* out);
// Appends the header, type and name of entry's record, whose data holds
// dataSize bytes (the data itself is not appended). False, with nothing
// appended, when a field does not fit the format: an empty type, a type or a
// name longer than 255 bytes, data of 4 GiB or more.
[[nodiscard]] bool AppendBundleRecordHead(const BundleEntry& entry, uint64_t dataSize,
                                          std::string* out);
// Appends the trailer of a body of bodySize bytes; crcBefore is the CRC-32 of
// every byte of the file before the trailer, which the trailer's checksum
// carries on over its own fields but the checksum itself.
void AppendBundleTrailer(uint64_t bodySize, uint32_t crcBefore, std::string* out);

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

}  // namespace tovik::platform

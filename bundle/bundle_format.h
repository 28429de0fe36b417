// The resource bundle's format (docs/resource-bundle.md): its fixed parts
// and its records, which the reader checks and the writers write, so that
// both take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/resources.h"

namespace tovik::bundle {

using platform::kLanguageNeutral;

// The fixed parts of the format, which the reader checks and the writers
// write.
inline constexpr char kBundleBodyMagic[8] = {'T', 'O', 'V', 'I', 'K', 'R', 'E', 'S'};
inline constexpr char kBundleTrailerMagic[8] = {'T', 'O', 'V', 'I', 'K', 'E', 'N', 'D'};
// The format's version: 2, whose checksum covers the whole file; the first
// format's covered the body alone.
inline constexpr uint32_t kBundleVersion = 2;
inline constexpr uint32_t kBundleFirstVersion = 1;
inline constexpr size_t kBundleBodyHeaderSize = 16;
inline constexpr size_t kBundleRecordHeaderSize = 10;
// Size of the trailer that ends every bundle.
inline constexpr size_t kBundleTrailerSize = 24;

// One resource. A numbered resource has an empty name; a named one (the
// settings) has number 0. Strings and settings hold UTF-8 text.
struct BundleEntry {
  std::string type;
  std::string name;
  uint16_t number = 0;
  uint16_t language = kLanguageNeutral;
  std::string data;
};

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

}  // namespace tovik::bundle

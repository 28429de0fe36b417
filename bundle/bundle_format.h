// The resource bundle's format (docs/resource-bundle.md): its fixed parts
// and its records, which the reader checks and the writers write, so that
// both take them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
// The type of the records that only pad: their data is zero bytes, and the
// reader passes over them as if they were not there.
inline constexpr char kBundlePadType[] = "PAD";

// The padding record that goes before a record whose head of headSize bytes
// would begin at offset at of the installer file, so that its data of
// dataSize bytes begins on a page boundary of the file
// (platform::kDataAlignment): the installer copies the add-on's archive from
// there. Empty for smaller data than platform::kAlignedDataMinimum and for
// data that lies on a boundary already.
std::string BundlePaddingBefore(uint64_t at, uint64_t headSize, uint64_t dataSize);

// One record as it is written: the padding record before it (often empty)
// and its head; its data follows.
struct BundleRecordHead {
  std::string padding;
  std::string head;
};

// The records of the bundle of entries after a program of programSize
// bytes, whose data sizes dataSize gives, and the number of records that the
// body's header counts (the padding records included). False when a field
// of an entry does not fit the format (AppendBundleRecordHead), with its
// index in *failed, or when the records are too many for the header, with
// entries.size() there.
[[nodiscard]] bool LayOutBundleRecords(uint64_t programSize, const std::vector<BundleEntry>& entries,
                                       const std::function<uint64_t(const BundleEntry&)>& dataSize,
                                       std::vector<BundleRecordHead>* records, uint32_t* count,
                                       size_t* failed);

// Appends the trailer of a body of bodySize bytes; crcBefore is the CRC-32 of
// every byte of the file before the trailer, which the trailer's checksum
// carries on over its own fields but the checksum itself.
void AppendBundleTrailer(uint64_t bodySize, uint32_t crcBefore, std::string* out);

}  // namespace tovik::bundle

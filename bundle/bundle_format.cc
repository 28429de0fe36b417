/*
 * Builds the byte strings that frame a bundle, without touching a file. LayOutBundleRecords walks
 * the entries with a running file offset, makes each head through AppendBundleRecordHead and asks
 * BundlePaddingBefore what must precede it. The data is left to the caller, who puts the body
 * header before the records and the trailer after them.
 */
#include "bundle/bundle_format.h"

#include <limits>

#include "platform/crc32.h"
#include "platform/file.h"
#include "platform/little_endian.h"

namespace tovik::bundle {

using platform::Crc32;
using platform::PutLe;
using platform::PutLe32;

void AppendBundleBodyHeader(uint32_t count, std::string* out) {
  out->append(kBundleBodyMagic, sizeof kBundleBodyMagic);
  PutLe(out, kBundleVersion, 4);
  PutLe(out, count, 4);
}

bool AppendBundleRecordHead(const BundleEntry& entry, uint64_t dataSize, std::string* out) {
  if (entry.type.empty() || entry.type.size() > 255 || entry.name.size() > 255 ||
      dataSize >= std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  // These five fields take 1 + 1 + 2 + 2 + 4 = 10 bytes, kBundleRecordHeaderSize, which ParseBody
  // takes in one piece.
  PutLe(out, entry.type.size(), 1);
  PutLe(out, entry.name.size(), 1);
  PutLe(out, entry.number, 2);
  PutLe(out, entry.language, 2);
  PutLe(out, dataSize, 4);
  *out += entry.type;
  *out += entry.name;
  return true;
}

std::string BundlePaddingBefore(uint64_t at, uint64_t headSize, uint64_t dataSize) {
  if (dataSize < platform::kAlignedDataMinimum || platform::PaddingToAlign(at + headSize) == 0) {
    return {};
  }
  BundleEntry pad;
  pad.type = kBundlePadType;
  const uint64_t padHead = kBundleRecordHeaderSize + pad.type.size();
  // The padding record's own 13 bytes move the data too, so they count here. With at 1000, a head
  // of 20 and boundaries 4096 apart, the data would start at 1033, and 3063 zeros are needed.
  const uint64_t zeros = platform::PaddingToAlign(at + padHead + headSize);
  std::string out;
  (void)AppendBundleRecordHead(pad, zeros, &out);
  out.append(static_cast<size_t>(zeros), '\0');
  return out;
}

bool LayOutBundleRecords(uint64_t programSize, const std::vector<BundleEntry>& entries,
                         const std::function<uint64_t(const BundleEntry&)>& dataSize,
                         std::vector<BundleRecordHead>* records, uint32_t* count,
                         size_t* failed) {
  records->clear();
  records->reserve(entries.size());
  uint64_t at = programSize + kBundleBodyHeaderSize;
  // Kept in 64 bits so that passing the header's 32-bit limit is seen rather than wrapped.
  uint64_t counted = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    BundleRecordHead record;
    const uint64_t size = dataSize(entries[i]);
    *failed = i;
    if (!AppendBundleRecordHead(entries[i], size, &record.head)) return false;
    record.padding = BundlePaddingBefore(at, record.head.size(), size);
    counted += record.padding.empty() ? 1 : 2;
    if (counted > std::numeric_limits<uint32_t>::max()) {
      *failed = entries.size();
      return false;
    }
    at += record.padding.size() + record.head.size() + size;
    records->push_back(std::move(record));
  }
  *count = static_cast<uint32_t>(counted);
  return true;
}

void AppendBundleTrailer(uint64_t bodySize, uint32_t crcBefore, std::string* out) {
  std::string size, tail;
  PutLe(&size, bodySize, 8);
  PutLe(&tail, kBundleVersion, 4);
  tail.append(kBundleTrailerMagic, sizeof kBundleTrailerMagic);
  // In the file the checksum lies between these two, but the sum skips it: it runs on from
  // crcBefore over size, then over tail.
  const uint32_t crc = Crc32(tail.data(), tail.size(), Crc32(size.data(), size.size(), crcBefore));
  *out += size;
  PutLe32(out, crc);
  *out += tail;
}

}  // namespace tovik::bundle

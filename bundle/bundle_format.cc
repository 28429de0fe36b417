#include "bundle/bundle_format.h"

#include <limits>

#include "platform/crc32.h"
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
  PutLe(out, entry.type.size(), 1);
  PutLe(out, entry.name.size(), 1);
  PutLe(out, entry.number, 2);
  PutLe(out, entry.language, 2);
  PutLe(out, dataSize, 4);
  *out += entry.type;
  *out += entry.name;
  return true;
}

void AppendBundleTrailer(uint64_t bodySize, uint32_t crcBefore, std::string* out) {
  std::string size, tail;
  PutLe(&size, bodySize, 8);
  PutLe(&tail, kBundleVersion, 4);
  tail.append(kBundleTrailerMagic, sizeof kBundleTrailerMagic);
  const uint32_t crc = Crc32(tail.data(), tail.size(), Crc32(size.data(), size.size(), crcBefore));
  *out += size;
  PutLe32(out, crc);
  *out += tail;
}

}  // namespace tovik::bundle

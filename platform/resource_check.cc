#include "platform/resource_check.h"

#include "platform/little_endian.h"
#include "platform/resource_bundle.h"

namespace tovik::platform {
namespace {

constexpr char kTag[] = "TOVIKCHK";

void AppendPart(std::string* out, uint64_t size, uint32_t crc) {
  PutLe(out, size, 8);
  PutLe32(out, crc);
}

}  // namespace

std::string MakeResourceCheck(std::string_view archive, std::string_view descriptor) {
  return MakeResourceCheck(archive.size(), Crc32(archive.data(), archive.size()), descriptor);
}

std::string MakeResourceCheck(uint64_t archiveSize, uint32_t archiveCrc,
                              std::string_view descriptor) {
  std::string check(kTag);
  AppendPart(&check, archiveSize, archiveCrc);
  AppendPart(&check, descriptor.size(), Crc32(descriptor.data(), descriptor.size()));
  return check;
}

bool ResourceCheckMatches(std::string_view check, std::string_view archive,
                          std::string_view descriptor) {
  return check == MakeResourceCheck(archive, descriptor);
}

}  // namespace tovik::platform

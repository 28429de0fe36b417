/*
 * Builds a check value from the lengths and CRC-32s of two byte strings, and verifies one by
 * building it anew and comparing.
 */
#include "platform/resource_check.h"

#include "platform/little_endian.h"
#include "platform/resource_bundle.h"

namespace tovik::platform {
namespace {

constexpr char kTag[] = "TOVIKCHK";

void AppendPart(std::string* out, std::string_view part) {
  PutLe(out, part.size(), 8);
  PutLe32(out, Crc32(part.data(), part.size()));
}

}  // namespace

std::string MakeResourceCheck(std::string_view archive, std::string_view descriptor) {
  // Built from a C string, so the tag's terminating zero stays out: 8 + 2 * (8 + 4) = 32 bytes.
  std::string check(kTag);
  AppendPart(&check, archive);
  AppendPart(&check, descriptor);
  return check;
}

bool ResourceCheckMatches(std::string_view check, std::string_view archive,
                          std::string_view descriptor) {
  return check == MakeResourceCheck(archive, descriptor);
}

}  // namespace tovik::platform

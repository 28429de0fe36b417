/*
 * Compares two paths by identity; one that cannot be reached matches nothing, even itself.
 */
#include "platform/file_identity.h"

namespace tovik::platform {

bool IsSameFile(const std::string& a, const std::string& b) {
  FileIdentity first, second;
  return GetFileIdentity(a, &first) && GetFileIdentity(b, &second) && first == second;
}

}  // namespace tovik::platform

#include "platform/guid.h"

#include <uuid/uuid.h>

namespace tovik::platform {

std::string NewGuid() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_upper(id, text);
  // Appended piece by piece: GCC 12 at -O3 misreads "{" + std::string as
  // an overlapping copy (a false -Wrestrict).
  std::string guid = "{";
  guid += text;
  guid += '}';
  return guid;
}

}  // namespace tovik::platform

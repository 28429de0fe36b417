#include "platform/guid.h"

// <windows.h> comes first: the other system headers build on it.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <cstdio>

namespace tovik::platform {

std::string NewGuid() {
  GUID id{};
  if (CoCreateGuid(&id) != S_OK) return {};
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1],
                id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

}  // namespace tovik::platform

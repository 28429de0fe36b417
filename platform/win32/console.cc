#include "platform/console.h"

#include <windows.h>

namespace tovik::platform {

// A window program gets a null handle when its parent gave it none; a
// handle that is not a file, a pipe or a console is as good as none.
bool HasStandardOutput() {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  return GetFileType(output) != FILE_TYPE_UNKNOWN;
}

}  // namespace tovik::platform

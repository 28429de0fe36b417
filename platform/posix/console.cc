/*
 * Writes bytes to stdout or stderr and flushes each time; the output check asks only whether
 * descriptor 1 is open.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace tovik::platform {

bool HasStandardOutput() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

void WriteText(Stream stream, const std::string& utf8) {
  FILE* file = stream == Stream::Output ? stdout : stderr;
  std::fwrite(utf8.data(), 1, utf8.size(), file);
  std::fflush(file);
}

}  // namespace tovik::platform

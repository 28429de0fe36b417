/*
 * Tells whether descriptor 1 is open by asking for its flags.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

namespace tovik::platform {

bool HasStandardOutput() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

}  // namespace tovik::platform

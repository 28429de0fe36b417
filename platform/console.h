// Whether the program has a console to print to.
#pragma once

namespace tovik::platform {

// True when the program's standard output is an open handle that it can
// write to. A window program started from the desktop on Windows has none;
// it shows in a window what it would have printed.
[[nodiscard]] bool HasStandardOutput();

}  // namespace tovik::platform

// Whether the program has a console to print to, and printing to it.
#pragma once

#include <string>

namespace tovik::platform {

// True when the program's standard output is an open handle that it can
// write to. A window program started from the desktop on Windows has none;
// it shows in a window what it would have printed.
[[nodiscard]] bool HasStandardOutput();

// The two streams a command-line tool prints to.
enum class Stream { Output, Errors };

// Writes a UTF-8 text to a stream as its reader takes it: on Linux the bytes
// as they are; on Windows a console gets the text in UTF-16 (WriteConsoleW),
// whatever its code page, and a file or a pipe gets the UTF-8 bytes. Bytes
// that are no UTF-8 reach a console as U+FFFD. A write that fails (a closed
// stream) is dropped: there is nowhere left to say so.
void WriteText(Stream stream, const std::string& utf8);

}  // namespace tovik::platform

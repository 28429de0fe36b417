// A command-line tool started from the desktop: whether its console window is
// its own, and the message boxes it then speaks through.
#pragma once

#include <string>

namespace tovik::platform {

// True when the program runs in a console window that was made for it alone:
// Explorer opened one because the program was started by a double click or
// by dropping something on it. That window closes, text and all, as soon as
// the program ends, so what it printed there cannot be read. Not when its
// output goes to a file or a pipe, which someone reads. Never on Linux.
[[nodiscard]] bool HasConsoleOfItsOwn();

enum class BoxIcon { Information, Error };

// Shows a UTF-8 text in a message box with an OK button and waits until it is
// closed. Linux has no such box: the text goes to standard error.
void ShowTextBox(const std::string& caption, const std::string& text, BoxIcon icon);

// Asks a UTF-8 question in a message box with Yes and No, No as its default
// button; true for Yes. Linux has no such box: false, nothing asked.
[[nodiscard]] bool AskYesNo(const std::string& caption, const std::string& question);

}  // namespace tovik::platform

#include "platform/tool_window.h"

#include "platform/console.h"

namespace tovik::platform {

bool HasConsoleOfItsOwn() { return false; }

void ShowTextBox(const std::string& caption, const std::string& text, BoxIcon) {
  WriteText(Stream::Errors, caption + ": " + text + "\n");
}

bool AskYesNo(const std::string&, const std::string&) { return false; }

}  // namespace tovik::platform

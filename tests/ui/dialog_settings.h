// The settings that the dialogs' tests show: a kind and a title, and the
// prompt and footer that the views are expected to bear.
#pragma once

#include <string>

#include "app/install_settings.h"

namespace tovik::test {

inline InstallSettings Settings(const std::string& kind, const std::string& title = "Clock") {
  InstallSettings settings;
  settings.kind = kind;
  settings.title = title;
  settings.promptText = "prompt";
  settings.footerText = "footer";
  return settings;
}

}  // namespace tovik::test

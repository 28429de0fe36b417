// The process-wide record of what this installation is about. Start-up fills
// every field before any dialog exists; nothing changes it afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/addon_version.h"

namespace tovik {

struct InstallSettings {
  std::string title;            // the add-on's display title
  std::string dirname;          // the add-on's folder in the host's add-on folder
  std::optional<AddonVersion> version;  // the descriptor's; none without one
  std::vector<std::string> userFiles;   // the descriptor's settings-file patterns
  std::string guid;             // the descriptor's, for the record of the installation
  std::string promptText;       // TOVIK_STRING_PROMPT
  std::string footerText;       // TOVIK_STRING_FOOTER
  std::string kind;             // TOVIK_STRING_KIND: "GADGET" or "SS"
  std::string hostFolder;       // ends in a backslash
  std::string destinationRoot;  // hostFolder + "gadget\" or "ss\"
  std::string listName;         // TOVIK_STRING_LIST_NAME: the add-on's name in the enabled list
  bool hostWasRunning = false;
  // A journal that start-up found not to be ours, under the name it was
  // given; empty when there was none.
  std::string setAsideJournal;
};

// "GADGET" and "SS" compared without regard to case, multibyte aware.
[[nodiscard]] bool IsGadgetKind(const std::string& kind);
[[nodiscard]] bool IsScreenSaverKind(const std::string& kind);

// The caption of the installer's message boxes: by kind, empty for another kind.
std::string MessageCaptionForKind(const std::string& kind);

}  // namespace tovik

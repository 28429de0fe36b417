/*
 * Recognises the two add-on kinds by name and picks the message box caption accordingly; a kind
 * that is neither, an empty one included, gets an empty caption.
 */
#include "app/install_settings.h"

#include "app/texts.h"
#include "platform/codepage.h"

namespace tovik {

bool IsGadgetKind(const std::string& kind) {
  return platform::LocalEqualsIgnoringCase(kind, "GADGET");
}

bool IsScreenSaverKind(const std::string& kind) {
  return platform::LocalEqualsIgnoringCase(kind, "SS");
}

std::string MessageCaptionForKind(const std::string& kind) {
  if (IsGadgetKind(kind)) return texts::kGadgetInstallCaption;
  if (IsScreenSaverKind(kind)) return texts::kScreenSaverInstallCaption;
  return {};
}

}  // namespace tovik

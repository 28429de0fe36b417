/*
 * Keeps the dialog's texts and outcome while the view does the showing: the view calls
 * OnInitDialog first, may pass control ids to OnCommand, and returns endCode() when the dialog is
 * over.
 */
#include "ui/host_missing_dialog.h"

#include <utility>

#include "app/texts.h"

namespace tovik {

CGoTovikDlg::CGoTovikDlg(const InstallSettings& settings, std::string downloadPageAddress,
                         DialogView& view, platform::ProcessStarter& processes)
    : caption(texts::kHostMissingTemplateCaption),
      message(texts::kHostMissingMessage),
      closeButtonCaption(texts::kCloseButton),
      settings_(settings),
      downloadPageAddress_(std::move(downloadPageAddress)),
      view_(view),
      processes_(processes) {}

bool CGoTovikDlg::OnInitDialog() {
  // Any other kind keeps the caption set by the constructor.
  if (IsGadgetKind(settings_.kind)) {
    caption = texts::kGadgetInstallerCaption;
  } else if (IsScreenSaverKind(settings_.kind)) {
    caption = texts::kScreenSaverInstallerCaption;
  }
  footerLine = settings_.footerText;
  UpdateData();
  return true;
}

void CGoTovikDlg::OnCommand(int id) {
  if (ended_) return;
  if (id == kLinkId) {
    // Whether a browser could be started is not reported: the dialog stays as it was.
    (void)processes_.OpenAddress(downloadPageAddress_);
  } else if (id == kCloseButtonId) {
    EndDialog(kDialogOk);
  }
}

void CGoTovikDlg::EndDialog(int code) {
  // Only marks the dialog as over; closing a window is left to the view, and OnCommand ignores
  // whatever arrives after this.
  ended_ = true;
  endCode_ = code;
}

}  // namespace tovik

/*
 * Runs one button as a small state machine held in installStep: at 0 a press runs the
 * installation, at 1 it finishes. The view drives it, calling OnInitDialog first and OnCommand for
 * each press, and checks ended() after a press to know when to stop. Changed texts reach the view
 * only through UpdateData.
 */
#include "ui/install_dialog.h"

#include <utility>

#include "app/installer.h"
#include "app/texts.h"
#include "platform/file.h"

namespace tovik {

CInstallDlg::CInstallDlg(const InstallSettings& settings, DialogView& view, InstallAction install)
    : caption(texts::kInstallTemplateCaption),
      settings_(settings),
      view_(view),
      install_(std::move(install)) {}

bool CInstallDlg::OnInitDialog() {
  // Other kinds keep the template caption and an empty heading.
  if (IsGadgetKind(settings_.kind)) {
    caption = texts::kGadgetInstallerCaption;
    headingText = settings_.title + texts::kGadgetSuffix;
  } else if (IsScreenSaverKind(settings_.kind)) {
    caption = texts::kScreenSaverInstallerCaption;
    headingText = settings_.title;
  }
  mainText = settings_.promptText;
  footerLine = settings_.footerText;
  buttonCaption = texts::kInstallButton;
  UpdateData();
  installStep = 0;
  return true;
}

void CInstallDlg::OnCommand(int id) {
  // A failure leaves installStep at 0, so without the ended_ test a further press would run the
  // installation again.
  if (id != kInstallButtonId || ended_) return;
  OnInstallButton();
}

void CInstallDlg::OnInstallButton() {
  if (installStep == 0) {
    // Appended to the failure message. install_ may write it, and a caught FileError replaces it;
    // other exceptions pass through to the caller.
    std::string detail;
    bool installed = false;
    try {
      installed = install_(&detail);
    } catch (const platform::FileError& error) {
      detail = DescribeFileFailure(error.path(), error.problem());
    }
    if (installed) {
      buttonCaption = texts::kFinishButton;
      mainText =
          std::string(texts::kOpeningBracket) + settings_.title +
          (IsGadgetKind(settings_.kind) ? texts::kGadgetCompleted : texts::kScreenSaverCompleted);
      UpdateData();
      installStep = 1;
    } else {
      MessageBoxRequest failure;
      failure.text = settings_.title + texts::kInstallFailed + detail;
      failure.caption = settings_.title + texts::kInstallationOf;
      failure.buttons = MessageBoxButtons::Ok;
      failure.icon = MessageBoxIcon::Warning;
      view_.ShowMessageBox(failure);
      EndDialog(kDialogFailed);
    }
  } else if (installStep == 1) {
    // settings_ is a reference, so this reads the value as it stands at the second press.
    if (settings_.hostWasRunning) {
      MessageBoxRequest starting;
      starting.text = texts::kStartingHost;
      starting.caption = MessageCaptionForKind(settings_.kind);
      starting.buttons = MessageBoxButtons::Ok;
      starting.icon = MessageBoxIcon::Information;
      view_.ShowMessageBox(starting);
    }
    EndDialog(kDialogFinished);
  }
}

void CInstallDlg::EndDialog(int code) {
  ended_ = true;
  endCode_ = code;
}

}  // namespace tovik

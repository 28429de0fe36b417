#include "ui/install_dialog.h"

#include <algorithm>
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
  // The button is disabled while the installation runs; a press that still
  // comes (a queued click) must not start it again.
  if (id != kInstallButtonId || ended_ || working) return;
  OnInstallButton();
}

void CInstallDlg::OnInstallButton() {
  if (installStep == 0) {
    std::string detail;
    bool installed = false;
    working = true;
    stopAsked_ = false;
    UpdateData();
    try {
      installed = install_(&detail, *this);
    } catch (const platform::FileError& error) {
      detail = DescribeFileFailure(error.path(), error.problem());
    }
    working = false;
    if (!installed && stopAsked_) {
      // Stopped as the user asked, and undone: no failure to report.
      EndDialog(kDialogCancelled);
    } else if (installed) {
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

void CInstallDlg::OnCancel() {
  if (ended_) return;
  if (!working) {
    EndDialog(kDialogCancelled);
    return;
  }
  if (asking_ || stopAsked_) return;
  MessageBoxRequest question;
  question.text = texts::kStopQuestion;
  question.caption = settings_.title + texts::kInstallationOf;
  question.buttons = MessageBoxButtons::YesNo;
  question.icon = MessageBoxIcon::Question;
  question.question = Question::Stop;
  asking_ = true;
  stopAsked_ = view_.ShowMessageBox(question) == MessageBoxResult::Yes;
  asking_ = false;
}

void CInstallDlg::Started(uint64_t files, uint64_t bytes) {
  totalFiles_ = files;
  totalBytes_ = bytes;
  ShowProgress(0, 0, true);
}

bool CInstallDlg::Advanced(uint64_t files, uint64_t bytes) {
  ShowProgress(files, bytes, false);
  view_.KeepAnswering(*this);
  return !stopAsked_;
}

namespace {

uint64_t Percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return 100;
  part = std::min(part, whole);
  return part / whole * 100 + (part % whole) * 100 / whole;
}

uint64_t KiloBytes(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0); }

}  // namespace

void CInstallDlg::ShowProgress(uint64_t files, uint64_t bytes, bool always) {
  uint64_t share = Percent(files, totalFiles_) * 1000 + Percent(bytes, totalBytes_);
  if (!always && share == shownShare_) return;
  shownShare_ = share;
  // Two lines: the text area holds no more below the heading.
  mainText = std::to_string(files) + " / " + std::to_string(totalFiles_) + texts::kProgressFiles +
             "\n" + std::to_string(KiloBytes(bytes)) + " / " +
             std::to_string(KiloBytes(totalBytes_)) + " KB";
  UpdateData();
}

void CInstallDlg::EndDialog(int code) {
  ended_ = true;
  endCode_ = code;
}

}  // namespace tovik

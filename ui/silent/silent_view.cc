#include "ui/silent/silent_view.h"

#include <algorithm>

#include "app/texts.h"
#include "platform/local_text.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

MessageBoxResult SilentView::ShowMessageBox(const MessageBoxRequest& request) {
  if (request.buttons == MessageBoxButtons::YesNo) {
    bool yes = false;
    switch (request.question) {
      case Question::CloseHost:
      case Question::Uninstall:
        yes = true;
        break;
      case Question::Overwrite:
        yes = overwrite_;
        break;
      case Question::Downgrade:
        yes = overwrite_ && downgrade_;
        break;
      case Question::None:
      case Question::Stop:
        break;
    }
    if (yes) return MessageBoxResult::Yes;
    declined_ = request.text + " [No]";
    return MessageBoxResult::No;
  }
  if (request.icon == MessageBoxIcon::Information && !lastMessage_.empty()) {
    lastMessage_ += "\n" + request.text;
  } else {
    Show(request.text);
    // A warning of start-up after which the installation goes on (a journal
    // set aside) stays in the line, before all the installation's own words.
    if (request.icon == MessageBoxIcon::Warning && !dialogRan_) startupWarning_ = lastMessage_;
  }
  return MessageBoxResult::Ok;
}

void SilentView::Show(const std::string& text) {
  lastMessage_ = declined_.empty() ? text : declined_ + "\n" + text;
  declined_.clear();
  if (!startupWarning_.empty() && dialogRan_) lastMessage_ = startupWarning_ + "\n" + lastMessage_;
}

int SilentView::RunInstallDialog(CInstallDlg& dialog) {
  dialogRan_ = true;
  dialog.OnInitDialog();
  // The first press installs and the second finishes; a failure ends the
  // dialog after the first.
  for (int press = 0; press < 2 && !dialog.ended(); ++press) {
    dialog.OnCommand(CInstallDlg::kInstallButtonId);
  }
  if (!dialog.ended()) dialog.EndDialog(kDialogCancelled);
  return dialog.endCode();
}

void SilentView::RefreshInstallDialog(const CInstallDlg& dialog) {
  // The progress is for a window: the line tells only how it ended.
  if (!dialog.working) Show(dialog.mainText);
}

int SilentView::RunHostMissingDialog(CGoTovikDlg& dialog) {
  dialog.OnInitDialog();
  // OnInitDialog has already recorded the message and address through UpdateData, so nothing is
  // lost by ending here.
  dialog.EndDialog(kDialogCancelled);
  return dialog.endCode();
}

void SilentView::RefreshHostMissingDialog(const CGoTovikDlg& dialog) {
  Show(dialog.message + "\n" + dialog.downloadPageAddress());
}

std::string DisplayLine(const std::string& localText) {
  std::string text = platform::LocalToDisplayText(localText);
  // Done before OnOneLine, so that line breaks become spaces instead of being escaped.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return platform::OnOneLine(text);
}

}  // namespace tovik

// The dialogs without a window and without a question, for scripts and
// deployment tools: the installer dialog's button is pressed, and pressed
// again to finish; a running host may be closed; an existing add-on folder is
// overwritten, and an installed newer version downgraded, only when that was
// asked for; a removal asked for goes ahead. Nothing is read from the user.
#pragma once

#include <string>

#include "ui/dialog_view.h"

namespace tovik {

class SilentView : public DialogView {
 public:
  // overwrite answers the question whether an existing add-on folder may be
  // overwritten, and overwrite with downgrade the one whether a newer
  // installed version may be replaced by an older one; the questions that
  // close the host and that confirm a removal are answered Yes (the removal
  // itself was asked for on the command line), any other one No.
  SilentView(bool overwrite, bool downgrade) : overwrite_(overwrite), downgrade_(downgrade) {}

  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
  int RunInstallDialog(CInstallDlg& dialog) override;
  void RefreshInstallDialog(const CInstallDlg& dialog) override;
  // Ends at once with kDialogCancelled; the download page is not opened.
  int RunHostMissingDialog(CGoTovikDlg& dialog) override;
  void RefreshHostMissingDialog(const CGoTovikDlg& dialog) override;

  // What a user would have read last, in the local code page: the installer
  // dialog's main text or the host-missing message with its address, or a
  // warning; a notice (the host starts again) is added to the text before it,
  // and a question answered No, or a warning before the installer dialog,
  // comes before the text that follows it. Empty when nothing was shown.
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  void Show(const std::string& text);

  bool overwrite_;
  bool downgrade_;
  std::string lastMessage_;
  std::string declined_;
  std::string startupWarning_;
  bool dialogRan_ = false;
};

// A local text as one line of a terminal: in UTF-8 as the views show it, its
// line breaks as spaces and any other control character escaped.
std::string DisplayLine(const std::string& localText);

}  // namespace tovik

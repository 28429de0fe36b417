// The drawing side of the dialogs: GTK, Win32, the console, or a script in
// tests. The dialog classes hold every rule; a view only shows their fields
// and turns the user's actions into calls on them.
#pragma once

#include "app/user_interface.h"

namespace tovik {

class CInstallDlg;
class CGoTovikDlg;

class DialogView {
 public:
  virtual ~DialogView() = default;

  virtual MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) = 0;

  // Runs the dialog modally: calls OnInitDialog once before it is shown, then
  // OnCommand for the button (click, Enter, space), until the dialog has
  // ended. Esc and the close box call OnCancel. Returns the code.
  virtual int RunInstallDialog(CInstallDlg& dialog) = 0;
  // Brings the shown texts up to date with the dialog's fields (UpdateData);
  // while the dialog is working its button is disabled and the pointer busy.
  virtual void RefreshInstallDialog(const CInstallDlg& dialog) = 0;
  // Called between the files of the installation: draws what changed and
  // handles what the user did meanwhile without waiting (Esc and the close
  // box call OnCancel), so that the window keeps answering. A view may skip
  // calls that come too close together; one without a user does nothing.
  virtual void KeepAnswering(CInstallDlg& dialog) { (void)dialog; }

  // The same for the host-missing dialog: Enter ends it with 1 (the hidden
  // default button), Esc and the close box with 2; the link calls OnCommand.
  virtual int RunHostMissingDialog(CGoTovikDlg& dialog) = 0;
  virtual void RefreshHostMissingDialog(const CGoTovikDlg& dialog) = 0;
};

}  // namespace tovik

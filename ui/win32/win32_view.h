// The dialogs and message boxes as Win32 windows, on the dialog templates
// and pictures of the program's own resources (resources/installer.rc).
#pragma once

#include <memory>

#include "ui/dialog_view.h"

namespace tovik {

class Win32View : public DialogView {
 public:
  Win32View() = default;

  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
  int RunInstallDialog(CInstallDlg& dialog) override;
  void RefreshInstallDialog(const CInstallDlg& dialog) override;
  void KeepAnswering(CInstallDlg& dialog) override;
  int RunHostMissingDialog(CGoTovikDlg& dialog) override;
  void RefreshHostMissingDialog(const CGoTovikDlg& dialog) override;

  // The dialog on the screen while it runs (win32_view.cc).
  struct OpenDialog;

 private:
  // The window of the dialog on the screen (an HWND), null while none is:
  // the owner of the message boxes.
  void* openWindow_ = nullptr;
  // When KeepAnswering last looked at the queue (GetTickCount64).
  unsigned long long lastAnswered_ = 0;
};

// The view after the common controls have been initialised, as the
// program's start-up does before its first window.
std::unique_ptr<DialogView> MakeWin32View();

}  // namespace tovik

// The dialogs and message boxes as GTK 3 windows.
#pragma once

#include <chrono>
#include <memory>

#include "platform/resources.h"
#include "ui/dialog_view.h"

namespace tovik {

namespace gtkui {
class DialogWindow;
}

class GtkView : public DialogView {
 public:
  // The pictures and the window icon come from resources, which must outlive
  // the view. GTK must have been initialised (MakeGtkView does it).
  explicit GtkView(const platform::ResourceSource& resources);
  ~GtkView() override;

  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
  int RunInstallDialog(CInstallDlg& dialog) override;
  void RefreshInstallDialog(const CInstallDlg& dialog) override;
  void KeepAnswering(CInstallDlg& dialog) override;
  int RunHostMissingDialog(CGoTovikDlg& dialog) override;
  void RefreshHostMissingDialog(const CGoTovikDlg& dialog) override;

  // The widgets and state of the dialog on the screen (gtk_view.cc).
  struct OpenDialog;

 private:
  void SetIconAfterFirstFrame(gtkui::DialogWindow& window);

  const platform::ResourceSource& resources_;
  // The dialog now on the screen, the owner of any message box.
  std::unique_ptr<OpenDialog> open_;
  // When KeepAnswering last looked at the display.
  std::chrono::steady_clock::time_point lastAnswered_;
};

// A GTK view when a display can be opened, else null (the caller then falls
// back to the console view).
std::unique_ptr<DialogView> MakeGtkView(const platform::ResourceSource& resources);

}  // namespace tovik

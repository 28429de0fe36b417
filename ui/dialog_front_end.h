// The installer's user interface built from the dialog classes, drawn by one view.
#pragma once

#include "app/user_interface.h"
#include "platform/process.h"
#include "ui/dialog_view.h"

namespace tovik {

class DialogFrontEnd : public UserInterface {
 public:
  DialogFrontEnd(DialogView& view, platform::ProcessStarter& processes)
      : view_(view), processes_(processes) {}

  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
  int RunInstallDialog(const InstallSettings& settings,
                       const InstallAction& install) override;
  int RunHostMissingDialog(const InstallSettings& settings,
                           const std::string& downloadPageAddress) override;

 private:
  DialogView& view_;
  platform::ProcessStarter& processes_;
};

}  // namespace tovik

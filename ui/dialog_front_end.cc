/*
 * Builds each dialog on the stack with the view that draws it, runs it modally and returns its
 * code; message boxes go straight to the view.
 */
#include "ui/dialog_front_end.h"

#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

MessageBoxResult DialogFrontEnd::ShowMessageBox(const MessageBoxRequest& request) {
  return view_.ShowMessageBox(request);
}

int DialogFrontEnd::RunInstallDialog(const InstallSettings& settings,
                                     const InstallAction& install) {
  CInstallDlg dialog(settings, view_, install);
  return dialog.DoModal();
}

int DialogFrontEnd::RunHostMissingDialog(const InstallSettings& settings,
                                         const std::string& downloadPageAddress) {
  // Unlike the install dialog, this one also gets the process starter.
  CGoTovikDlg dialog(settings, downloadPageAddress, view_, processes_);
  return dialog.DoModal();
}

}  // namespace tovik

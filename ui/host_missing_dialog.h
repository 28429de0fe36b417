// The dialog shown when no host is installed: the message, the link to the
// download page, the footer.
#pragma once

#include <string>

#include "app/install_settings.h"
#include "platform/process.h"
#include "resources/resource_ids.h"
#include "ui/dialog_view.h"

namespace tovik {

class CGoTovikDlg {
 public:
  static constexpr int kTemplate = TOVIK_DIALOG_HOST_MISSING;
  static constexpr int kCloseButtonId = 1;  // the hidden default button
  static constexpr int kLinkId = TOVIK_ID_LINK;
  static constexpr int kFooterId = TOVIK_ID_HOST_MISSING_FOOTER;

  CGoTovikDlg(const InstallSettings& settings, std::string downloadPageAddress, DialogView& view,
              platform::ProcessStarter& processes);

  int DoModal() { return view_.RunHostMissingDialog(*this); }

  // Sets the caption by kind and the footer.
  bool OnInitDialog();
  // The link opens the download page and leaves the dialog open; the hidden
  // button ends the dialog with 1.
  void OnCommand(int id);
  void UpdateData() { view_.RefreshHostMissingDialog(*this); }
  void EndDialog(int code);
  bool ended() const { return ended_; }
  int endCode() const { return endCode_; }

  const std::string& downloadPageAddress() const { return downloadPageAddress_; }

  std::string caption;
  std::string message;
  std::string closeButtonCaption;
  std::string footerLine;

 private:
  const InstallSettings& settings_;
  std::string downloadPageAddress_;
  DialogView& view_;
  platform::ProcessStarter& processes_;
  bool ended_ = false;
  int endCode_ = kDialogCancelled;
};

}  // namespace tovik

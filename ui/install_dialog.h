// The installer dialog: its texts, the button's two steps and its result codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/install_settings.h"
#include "resources/resource_ids.h"
#include "ui/dialog_view.h"

namespace tovik {

class CInstallDlg : private InstallProgress {
 public:
  static constexpr int kTemplate = TOVIK_DIALOG_INSTALL;
  static constexpr int kMainTextId = TOVIK_ID_MAIN_TEXT;
  static constexpr int kFooterId = TOVIK_ID_FOOTER;
  static constexpr int kInstallButtonId = TOVIK_ID_INSTALL_BUTTON;
  static constexpr int kHeadingId = TOVIK_ID_HEADING;
  static constexpr int kGadgetPictureId = TOVIK_ID_GADGET_PICTURE;

  // install runs the installation and says whether the add-on was installed.
  CInstallDlg(const InstallSettings& settings, DialogView& view, InstallAction install);

  int DoModal() { return view_.RunInstallDialog(*this); }

  // Sets caption, heading, texts and the button's caption from the settings.
  bool OnInitDialog();
  // A command from the dialog's controls.
  void OnCommand(int id);
  // The install button: installs on the first press, finishes on the second.
  // A failed installation, an I/O error that escaped it included, is reported
  // with the file and the cause and ends the dialog with kDialogFailed.
  void OnInstallButton();
  // Esc and the close box: end the dialog, or while the installation runs
  // ask whether to stop it; Yes stops it at the next file, which undoes
  // everything, and the dialog then ends with kDialogCancelled.
  void OnCancel();

  // Copies the texts to the controls.
  void UpdateData() { view_.RefreshInstallDialog(*this); }
  void EndDialog(int code);
  bool ended() const { return ended_; }
  int endCode() const { return endCode_; }

  std::string caption;
  std::string buttonCaption;
  int32_t installStep = 0;
  std::string mainText;
  std::string footerLine;
  std::string headingText;
  // The installation runs: the main text shows its progress.
  bool working = false;

 private:
  void Started(uint64_t files, uint64_t bytes) override;
  bool Advanced(uint64_t files, uint64_t bytes) override;
  // The progress text, redrawn when the share of the files or bytes written
  // reaches another whole percent, so that a large add-on costs no more
  // drawing than a small one.
  void ShowProgress(uint64_t files, uint64_t bytes, bool always);

  const InstallSettings& settings_;
  DialogView& view_;
  InstallAction install_;
  bool ended_ = false;
  int endCode_ = kDialogCancelled;
  uint64_t totalFiles_ = 0;
  uint64_t totalBytes_ = 0;
  uint64_t shownShare_ = 0;  // files' and bytes' percents, as one number
  bool asking_ = false;      // the stop question is on the screen
  bool stopAsked_ = false;
};

}  // namespace tovik

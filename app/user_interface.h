// What the installer core asks of whichever front end it runs with (GTK,
// console, a script in tests). The core never knows which one it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/install_settings.h"

namespace tovik {

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxIcon { Question, Warning, Information };
// The values are those of the Windows answers.
enum class MessageBoxResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
// Which of the installer's questions a Yes/No box asks, so that a front end
// that answers for the user (a silent run) need not tell them by their texts.
enum class Question { None, CloseHost, Overwrite, Downgrade, Uninstall, Stop };

struct MessageBoxRequest {
  std::string text;     // local code page
  std::string caption;  // local code page
  MessageBoxButtons buttons = MessageBoxButtons::Ok;
  MessageBoxIcon icon = MessageBoxIcon::Information;
  Question question = Question::None;
};

// A warning with OK alone, under the caption of the installer's message
// boxes for kind: what start-up and recovery tell before they stop or go on.
inline MessageBoxRequest WarningFor(const std::string& kind, std::string text) {
  return {std::move(text), MessageCaptionForKind(kind), MessageBoxButtons::Ok,
          MessageBoxIcon::Warning};
}

// The result codes with which the dialogs end.
inline constexpr int kDialogFinished = 0;   // finish button after a successful installation
inline constexpr int kDialogFailed = 1;     // the installation failed
inline constexpr int kDialogOk = 1;         // Enter in the host-missing dialog
inline constexpr int kDialogCancelled = 2;  // Esc or the close box

// What an installation tells the window that runs it while it writes the
// files, and how that window asks it to stop. It is called on the window's
// own thread, between one file and the next, so that the window can answer
// its user meanwhile.
class InstallProgress {
 public:
  virtual ~InstallProgress() = default;
  // The totals of the archive's index, before its first file is written.
  virtual void Started(uint64_t files, uint64_t bytes) = 0;
  // After each item, the files and bytes written so far. False asks the
  // installation to stop: it then undoes what it did, as after a failure.
  [[nodiscard]] virtual bool Advanced(uint64_t files, uint64_t bytes) = 0;
};

// Runs the installation, telling progress how it goes, and says whether the
// add-on was installed; when not, it may leave in failureDetail the lines
// shown under the failure message.
using InstallAction = std::function<bool(std::string* failureDetail, InstallProgress& progress)>;

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // A modal message box; Enter answers the default button (Yes or OK).
  [[nodiscard]] virtual MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) = 0;
  // Runs the installer dialog modally; install is called when its button is
  // first pressed and says whether the add-on was installed.
  [[nodiscard]] virtual int RunInstallDialog(const InstallSettings& settings,
                                             const InstallAction& install) = 0;
  // Runs the host-missing dialog modally, with the link to downloadPageAddress.
  [[nodiscard]] virtual int RunHostMissingDialog(const InstallSettings& settings,
                                                 const std::string& downloadPageAddress) = 0;
};

}  // namespace tovik

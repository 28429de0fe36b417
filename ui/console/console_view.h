// The dialogs in a terminal or over a pipe, for machines without a display.
// Texts are shown in UTF-8; answers are keys (a terminal) or lines (a pipe).
#pragma once

#include <cstdio>

#include "ui/dialog_view.h"

namespace tovik {

class ConsoleView : public DialogView {
 public:
  // Reads answers from the file descriptor in and writes to out. A terminal
  // is read key by key; anything else line by line.
  ConsoleView(int in, std::FILE* out);

  MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) override;
  int RunInstallDialog(CInstallDlg& dialog) override;
  void RefreshInstallDialog(const CInstallDlg& dialog) override;
  int RunHostMissingDialog(CGoTovikDlg& dialog) override;
  void RefreshHostMissingDialog(const CGoTovikDlg& dialog) override;

 private:
  enum class KeyKind { Enter, Escape, Character, End };
  struct Key {
    KeyKind kind;
    char character;
  };
  Key ReadKey();
  Key ReadKeyFromTerminal();
  Key ReadKeyFromLine();
  void Print(const std::string& localText);

  int in_;
  std::FILE* out_;
  bool terminal_;
  bool progressTerminal_;      // out is a terminal, where progress is shown
  bool progressShown_ = false;  // a progress line waits for its line end
};

}  // namespace tovik

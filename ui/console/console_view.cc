#include "ui/console/console_view.h"

#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "platform/local_text.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

namespace {

constexpr char kEscape = 0x1B;

// Puts the terminal into key-at-a-time mode for one read and back again.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace

ConsoleView::ConsoleView(int in, std::FILE* out) : in_(in), out_(out), terminal_(isatty(in) == 1) {}

void ConsoleView::Print(const std::string& localText) {
  std::string utf8 = platform::LocalToDisplayText(localText);
  std::fwrite(utf8.data(), 1, utf8.size(), out_);
  std::fflush(out_);
}

ConsoleView::Key ConsoleView::ReadKey() {
  return terminal_ ? ReadKeyFromTerminal() : ReadKeyFromLine();
}

ConsoleView::Key ConsoleView::ReadKeyFromTerminal() {
  RawMode raw(in_);
  char c;
  ssize_t n = read(in_, &c, 1);
  if (n <= 0 || c == 0x04) return {KeyKind::End, 0};
  std::fputc('\n', out_);
  if (c == '\n' || c == '\r') return {KeyKind::Enter, 0};
  if (c == kEscape) return {KeyKind::Escape, 0};
  return {KeyKind::Character, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))};
}

ConsoleView::Key ConsoleView::ReadKeyFromLine() {
  // One answer per line; an empty line is Enter. Bytes are read one at a
  // time so that nothing meant for a later question is swallowed.
  std::string line;
  char c;
  bool any = false;
  while (true) {
    ssize_t n = read(in_, &c, 1);
    if (n <= 0) {
      if (!any) return {KeyKind::End, 0};
      break;
    }
    any = true;
    if (c == '\n') break;
    if (c != '\r') line.push_back(c);
  }
  std::fputc('\n', out_);
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {KeyKind::Enter, 0};
  if (line[start] == kEscape) return {KeyKind::Escape, 0};
  return {KeyKind::Character,
          static_cast<char>(std::tolower(static_cast<unsigned char>(line[start])))};
}

MessageBoxResult ConsoleView::ShowMessageBox(const MessageBoxRequest& request) {
  const char* mark = request.icon == MessageBoxIcon::Question  ? "[?]"
                     : request.icon == MessageBoxIcon::Warning ? "[!]"
                                                               : "[i]";
  Print(std::string("\n") + mark + " " + request.caption + "\n" + request.text + "\n");
  if (request.buttons == MessageBoxButtons::Ok) {
    Print("[Enter] OK > ");
    ReadKey();
    return MessageBoxResult::Ok;
  }
  while (true) {
    Print("[Y/n] > ");
    Key key = ReadKey();
    // Enter answers the default button, Yes; the end of input answers No.
    if (key.kind == KeyKind::Enter || (key.kind == KeyKind::Character && key.character == 'y')) {
      return MessageBoxResult::Yes;
    }
    if (key.kind == KeyKind::End || key.kind == KeyKind::Escape ||
        (key.kind == KeyKind::Character && key.character == 'n')) {
      return MessageBoxResult::No;
    }
  }
}

int ConsoleView::RunInstallDialog(CInstallDlg& dialog) {
  dialog.OnInitDialog();
  while (!dialog.ended()) {
    Print("[Enter] " + dialog.buttonCaption + "   [q/Esc] cancel > ");
    Key key = ReadKey();
    if (key.kind == KeyKind::Enter) {
      dialog.OnCommand(CInstallDlg::kInstallButtonId);
    } else if (key.kind == KeyKind::End || key.kind == KeyKind::Escape ||
               (key.kind == KeyKind::Character && key.character == 'q')) {
      dialog.EndDialog(kDialogCancelled);
    }
  }
  return dialog.endCode();
}

void ConsoleView::RefreshInstallDialog(const CInstallDlg& dialog) {
  std::string text = "\n=== " + dialog.caption + " ===\n";
  if (!dialog.headingText.empty()) text += dialog.headingText + "\n";
  text += dialog.mainText + "\n";
  if (!dialog.footerLine.empty()) text += "-- " + dialog.footerLine + "\n";
  Print(text);
}

int ConsoleView::RunHostMissingDialog(CGoTovikDlg& dialog) {
  dialog.OnInitDialog();
  while (!dialog.ended()) {
    Print("[o] open the page   [Enter] " + dialog.closeButtonCaption + "   [q/Esc] cancel > ");
    Key key = ReadKey();
    if (key.kind == KeyKind::Enter) {
      dialog.OnCommand(CGoTovikDlg::kCloseButtonId);
    } else if (key.kind == KeyKind::Character && (key.character == 'o' || key.character == ' ')) {
      dialog.OnCommand(CGoTovikDlg::kLinkId);
    } else if (key.kind == KeyKind::End || key.kind == KeyKind::Escape ||
               (key.kind == KeyKind::Character && key.character == 'q')) {
      dialog.EndDialog(kDialogCancelled);
    }
  }
  return dialog.endCode();
}

void ConsoleView::RefreshHostMissingDialog(const CGoTovikDlg& dialog) {
  std::string text = "\n=== " + dialog.caption + " ===\n" + dialog.message + "\n  " +
                     dialog.downloadPageAddress() + "\n";
  if (!dialog.footerLine.empty()) text += "-- " + dialog.footerLine + "\n";
  Print(text);
}

}  // namespace tovik

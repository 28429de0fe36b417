#include "ui/console/console_view.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "platform/local_text.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {

namespace {

constexpr char kEscape = 0x1B;
// A key that sends a sequence (an arrow, a function key) sends all its bytes
// at once; the Escape key sends its one byte alone. What follows an ESC
// within this time belongs to its sequence.
constexpr int kSequenceGapMilliseconds = 50;

// Reads what follows an ESC up to the end of its sequence; next gives the
// following byte, or false when none follows at once. The sequences are CSI
// (ESC [, parameter bytes, a final byte from 0x40 to 0x7E), SS3 (ESC O and one
// byte) and ESC with any other one byte (Alt with a key); an ESC before them
// (Alt with an arrow) belongs to them too. False when nothing followed: the
// ESC was the Escape key.
template <typename Next>
bool SkipEscapeSequence(Next next) {
  char c;
  if (!next(&c)) return false;
  while (c == kEscape) {
    if (!next(&c)) return true;
  }
  if (c == '[') {
    while (next(&c) && c >= 0x20 && c <= 0x3F) {
    }
  } else if (c == 'O') {
    next(&c);
  }
  return true;
}

// The terminal's own settings while a key is read in key-at-a-time mode, for
// the signal handlers, which may run at any moment of that read.
int terminalFd = -1;
termios savedMode{};
termios rawMode{};
volatile sig_atomic_t rawActive = 0;

// The signals that end or stop the program from the terminal or from outside.
// Each gives the terminal its settings back before its usual action, and
// SIGCONT puts key-at-a-time mode back after a stop.
constexpr int kTerminalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
struct sigaction previousActions[std::size(kTerminalSignals)];
bool handled[std::size(kTerminalSignals)];

void OnTerminalSignal(int signal) {
  int savedErrno = errno;
  if (signal == SIGCONT) {
    // Back in the foreground after a stop: key-at-a-time mode again.
    if (rawActive) tcsetattr(terminalFd, TCSANOW, &rawMode);
    errno = savedErrno;
    return;
  }
  if (rawActive) tcsetattr(terminalFd, TCSANOW, &savedMode);
  // The signal again with its default action: the program ends, or stops
  // until it is continued.
  struct sigaction ours, byDefault{};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Only a stop comes back here.
  sigaction(signal, &ours, nullptr);
  if (rawActive) tcsetattr(terminalFd, TCSANOW, &rawMode);
  errno = savedErrno;
}

// Puts the terminal into key-at-a-time mode for one read and back again, on
// every way out: a return, an exception, or a signal that ends or stops the
// program (a program that a signal ends never runs a destructor).
class RawMode {
 public:
  explicit RawMode(int fd) {
    if (tcgetattr(fd, &savedMode) != 0) return;
    terminalFd = fd;
    rawMode = savedMode;
    rawMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    // The handlers come first, so that no signal finds the terminal changed
    // without them. A signal that the program was told to ignore stays ignored.
    struct sigaction action {};
    action.sa_handler = OnTerminalSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kTerminalSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminalSignals); ++i) {
      handled[i] = sigaction(kTerminalSignals[i], nullptr, &previousActions[i]) == 0 &&
                   previousActions[i].sa_handler == SIG_DFL &&
                   sigaction(kTerminalSignals[i], &action, nullptr) == 0;
    }
    rawActive = 1;
    active_ = tcsetattr(fd, TCSANOW, &rawMode) == 0;
    if (!active_) Restore();
  }
  ~RawMode() {
    if (active_) Restore();
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  void Restore() {
    tcsetattr(terminalFd, TCSANOW, &savedMode);
    rawActive = 0;
    for (size_t i = 0; i < std::size(kTerminalSignals); ++i) {
      if (handled[i]) sigaction(kTerminalSignals[i], &previousActions[i], nullptr);
    }
  }

  bool active_ = false;
};

}  // namespace

ConsoleView::ConsoleView(int in, std::FILE* out)
    : in_(in),
      out_(out),
      terminal_(isatty(in) == 1),
      progressTerminal_(isatty(fileno(out)) == 1) {}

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
  auto following = [this](char* c) {
    pollfd ready{in_, POLLIN, 0};
    return poll(&ready, 1, kSequenceGapMilliseconds) > 0 && read(in_, c, 1) == 1;
  };
  char c;
  do {
    ssize_t n = read(in_, &c, 1);
    if (n <= 0 || c == 0x04) return {KeyKind::End, 0};
    // An arrow, a function key or any other sequence is passed over.
  } while (c == kEscape && SkipEscapeSequence(following));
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
  // The line holds keys as a terminal sends them: a sequence is passed over,
  // and an ESC that nothing follows on the line is the Escape key.
  line.erase(line.find_last_not_of(" \t") + 1);
  std::string keys;
  for (size_t i = 0; i < line.size();) {
    char c = line[i++];
    if (c == kEscape && SkipEscapeSequence([&](char* next) {
          if (i == line.size()) return false;
          *next = line[i++];
          return true;
        })) {
      continue;
    }
    keys.push_back(c);
  }
  line = keys;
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
      dialog.OnCancel();
    }
  }
  return dialog.endCode();
}

void ConsoleView::RefreshInstallDialog(const CInstallDlg& dialog) {
  // The progress is one line that a terminal rewrites in place; over a pipe
  // or into a file it would only be noise, and is left out.
  if (dialog.working) {
    if (!progressTerminal_) return;
    std::string line = dialog.mainText;
    std::replace(line.begin(), line.end(), '\n', ' ');
    Print("\r" + line + "\x1b[K");
    progressShown_ = true;
    return;
  }
  if (progressShown_) Print("\n");
  progressShown_ = false;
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

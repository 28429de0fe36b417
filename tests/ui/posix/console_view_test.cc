#include "ui/console/console_view.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/texts.h"
#include "platform/local_text.h"
#include "tests/app/fakes.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"

namespace tovik {
namespace {

// Runs body with a console view that reads input from a pipe and writes to a
// temporary file; returns what it wrote.
template <typename Body>
std::string WithConsole(const std::string& input, Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  std::FILE* out = std::tmpfile();
  {
    ConsoleView view(fds[0], out);
    body(view);
  }
  close(fds[0]);
  std::rewind(out);
  std::string written;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) written.append(buffer, n);
  std::fclose(out);
  return written;
}

MessageBoxRequest YesNo() {
  return {texts::kHostRunningQuestion, texts::kGadgetInstallCaption, MessageBoxButtons::YesNo,
          MessageBoxIcon::Question};
}

TEST(ConsoleView, YesNoAnswers) {
  struct Case {
    std::string input;
    MessageBoxResult answer;
  } cases[] = {{"\n", MessageBoxResult::Yes},    {"y\n", MessageBoxResult::Yes},
               {"Yes\n", MessageBoxResult::Yes}, {"n\n", MessageBoxResult::No},
               {"", MessageBoxResult::No},       {"x\nn\n", MessageBoxResult::No},
               {"\x1b\n", MessageBoxResult::No}};
  for (const Case& c : cases) {
    MessageBoxResult answer{};
    std::string out =
        WithConsole(c.input, [&](ConsoleView& view) { answer = view.ShowMessageBox(YesNo()); });
    EXPECT_EQ(answer, c.answer) << c.input;
    EXPECT_NE(out.find(platform::LocalToUtf8Text(texts::kHostRunningQuestion)), std::string::npos);
    EXPECT_NE(out.find(platform::LocalToUtf8Text(texts::kGadgetInstallCaption)), std::string::npos);
  }
}

// An arrow or a function key begins with ESC, and was taken for the Escape
// key: the question was answered No. Only an ESC that nothing follows is
// Escape; a sequence is passed over, in a line as at the terminal.
TEST(ConsoleView, ArrowAndFunctionKeysAreNotEscape) {
  struct Case {
    std::string input;
    MessageBoxResult answer;
  } cases[] = {{"\x1b[Ay\n", MessageBoxResult::Yes},     {"\x1bOPy\n", MessageBoxResult::Yes},
               {"\x1b[15~y\n", MessageBoxResult::Yes},   {"\x1b[1;5Cy\n", MessageBoxResult::Yes},
               {"\x1b\x1b[Dy\n", MessageBoxResult::Yes}, {"\x1bxy\n", MessageBoxResult::Yes},
               {"\x1b[B\n", MessageBoxResult::Yes},      {"\x1b[Bn\n", MessageBoxResult::No},
               {"\x1b \n", MessageBoxResult::No},        {"\x1b[A\x1b\n", MessageBoxResult::No}};
  for (const Case& c : cases) {
    MessageBoxResult answer{};
    WithConsole(c.input, [&](ConsoleView& view) { answer = view.ShowMessageBox(YesNo()); });
    EXPECT_EQ(answer, c.answer) << platform::OnOneLine(c.input);
  }
}

TEST(ConsoleView, InstallDialogShowsItsTextsInUtf8) {
  InstallSettings settings;
  settings.kind = "GADGET";
  settings.title = "Dummy";
  settings.promptText = texts::kInstallButton;
  settings.footerText = "footer line";
  struct Case {
    std::string input;
    int code;
    int installs;
  } cases[] = {{"\n\n", kDialogFinished, 1},
               {"q\n", kDialogCancelled, 0},
               {"", kDialogCancelled, 0},
               {"\n", kDialogCancelled, 1}};
  for (const Case& c : cases) {
    int installs = 0, code = -1;
    std::string out = WithConsole(c.input, [&](ConsoleView& view) {
      CInstallDlg dialog(settings, view, [&](std::string*, InstallProgress&) { return ++installs > 0; });
      code = dialog.DoModal();
    });
    EXPECT_EQ(code, c.code) << c.input;
    EXPECT_EQ(installs, c.installs) << c.input;
    EXPECT_NE(out.find(platform::LocalToUtf8Text(texts::kGadgetInstallerCaption)),
              std::string::npos);
    EXPECT_NE(out.find("Dummy" + platform::LocalToUtf8Text(texts::kGadgetSuffix)),
              std::string::npos);
    EXPECT_NE(out.find("footer line"), std::string::npos);
    if (c.installs) {
      EXPECT_NE(out.find(platform::LocalToUtf8Text(texts::kFinishButton)), std::string::npos);
    }
  }
}

TEST(ConsoleView, HostMissingDialogOffersThePage) {
  InstallSettings settings;
  settings.kind = "GADGET";
  test::FakeProcesses processes;
  int code = -1;
  std::string out = WithConsole("o\no\n\n", [&](ConsoleView& view) {
    CGoTovikDlg dialog(settings, "https://tovik.example/download/", view, processes);
    code = dialog.DoModal();
  });
  EXPECT_EQ(code, kDialogOk);
  EXPECT_EQ(processes.opened.size(), 2u);
  EXPECT_NE(out.find(platform::LocalToUtf8Text(texts::kHostMissingMessage)), std::string::npos);
  EXPECT_NE(out.find("https://tovik.example/download/"), std::string::npos);
}

// The progress is one line that a terminal rewrites in place and that ends
// before the dialog's next text; into a file or a pipe it is left out.
TEST(ConsoleView, ProgressIsOneLineAtATerminalAndNothingElsewhere) {
  InstallSettings settings;
  settings.kind = "GADGET";
  auto install = [](std::string*, InstallProgress& progress) {
    progress.Started(10, 10 * 1024);
    for (uint64_t files = 1; files <= 10; ++files) {
      if (!progress.Advanced(files, files * 1024)) return false;
    }
    return true;
  };
  const std::string files = platform::LocalToUtf8Text(texts::kProgressFiles);
  const std::string last = "\r10 / 10" + files + " 10 / 10 KB\x1b[K";
  std::string out = WithConsole("\n", [&](ConsoleView& view) {
    CInstallDlg dialog(settings, view, install);
    (void)dialog.DoModal();
  });
  EXPECT_EQ(out.find(files), std::string::npos) << out;

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(write(in[1], "\n", 1), 1);
  close(in[1]);
  std::FILE* terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    ConsoleView view(in[0], terminal);
    CInstallDlg dialog(settings, view, install);
    (void)dialog.DoModal();
  }
  std::fclose(terminal);
  close(in[0]);
  std::string shown;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) break;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  size_t at = shown.find(last);
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown.compare(at + last.size(), 2, "\r\n"), 0) << shown;
  EXPECT_EQ(shown.find(" 11 / 10"), std::string::npos);
}

TEST(ConsoleView, FolderThatTheCodePageLacksIsShownAsItIs) {
  MessageBoxRequest request = YesNo();
  request.text = "/home/jos\xFF" + std::string("0000E9") + "/\xFE" + "FF";
  std::string out = WithConsole("\n", [&](ConsoleView& view) { view.ShowMessageBox(request); });
  EXPECT_NE(out.find("/home/jos\xC3\xA9/\xEF\xBF\xBD"), std::string::npos) << out;
}

// A question in a pseudo-terminal, asked by a program in a job of its own,
// as a shell with job control starts it: the test is the terminal's user.
class PromptInTerminal {
 public:
  PromptInTerminal() {
    int go[2];
    if (pipe(go) != 0) return;
    shell_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (shell_ == 0) RunShell(go);
    close(go[0]);
    close(go[1]);
  }
  ~PromptInTerminal() {
    if (program_ > 0) kill(program_, SIGKILL);
    if (shell_ > 0) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads the terminal's output until it holds text; false after 10 s.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 1000 && output_.find(text) == std::string::npos; ++i) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        char buffer[256];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      }
    }
    return output_.find(text) != std::string::npos;
  }
  // Waits until the terminal reads key by key (raw) or by lines again.
  bool WaitForMode(bool raw) {
    for (int i = 0; i < 1000; ++i) {
      if (KeyByKey() == raw) return true;
      usleep(10 * 1000);
    }
    return false;
  }
  bool KeyByKey() const {
    termios mode{};
    tcgetattr(master_, &mode);
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
  }
  bool EchoAndLineEditing() const {
    termios mode{};
    tcgetattr(master_, &mode);
    return (mode.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }
  void Type(const std::string& keys) {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The program's process id, once the shell has told it.
  pid_t program() {
    if (program_ <= 0 && WaitFor("[pid ")) {
      program_ = std::atoi(output_.c_str() + output_.find("[pid ") + 5);
    }
    return program_;
  }
  // How the program ended: its exit status, or 128 + the signal that ended it.
  int Result() {
    int status = 0;
    waitpid(shell_, &status, 0);
    shell_ = -1;
    program_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // The shell: starts the program in a process group of its own in the
  // foreground, tells its id, reports a stop on the terminal and ends as the
  // program ends.
  [[noreturn]] static void RunShell(int go[2]) {
    signal(SIGTTOU, SIG_IGN);
    pid_t program = fork();
    if (program == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 1) _exit(90);
      signal(SIGTTOU, SIG_DFL);
      rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      ConsoleView view(STDIN_FILENO, stdout);
      _exit(view.ShowMessageBox(YesNo()) == MessageBoxResult::Yes ? 0 : 1);
    }
    setpgid(program, program);
    tcsetpgrp(STDIN_FILENO, program);
    std::printf("[pid %d]\n", static_cast<int>(program));
    std::fflush(stdout);
    (void)!write(go[1], "g", 1);
    while (true) {
      int status = 0;
      if (waitpid(program, &status, WUNTRACED) != program) _exit(91);
      if (WIFSTOPPED(status)) {
        std::printf("[stopped]\n");
        std::fflush(stdout);
        continue;
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }

  int master_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  std::string output_;
};

TEST(ConsoleView, CtrlCAtAPromptLeavesEchoAndLineEditingOn) {
  // Keys that the terminal turns into signals, and signals from outside.
  struct Case {
    const char* label;
    std::string keys;
    int signal;
  } cases[] = {{"Ctrl-C", "\x03", SIGINT},
               {"Ctrl-\\", "\x1c", SIGQUIT},
               {"kill", "", SIGTERM},
               {"hang-up", "", SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PromptInTerminal terminal;
    ASSERT_GT(terminal.program(), 0);
    ASSERT_TRUE(terminal.WaitFor("[Y/n] > "));
    ASSERT_TRUE(terminal.WaitForMode(true));
    if (c.keys.empty()) {
      kill(terminal.program(), c.signal);
    } else {
      terminal.Type(c.keys);
    }
    EXPECT_EQ(terminal.Result(), 128 + c.signal);
    EXPECT_TRUE(terminal.EchoAndLineEditing());
  }
}

TEST(ConsoleView, CtrlZAtAPromptGivesTheTerminalBackUntilContinued) {
  PromptInTerminal terminal;
  ASSERT_GT(terminal.program(), 0);
  ASSERT_TRUE(terminal.WaitFor("[Y/n] > "));
  ASSERT_TRUE(terminal.WaitForMode(true));
  terminal.Type("\x1a");
  ASSERT_TRUE(terminal.WaitFor("[stopped]"));
  EXPECT_TRUE(terminal.EchoAndLineEditing());
  kill(terminal.program(), SIGCONT);
  ASSERT_TRUE(terminal.WaitForMode(true));
  terminal.Type("y");
  EXPECT_EQ(terminal.Result(), 0);
  EXPECT_TRUE(terminal.EchoAndLineEditing());
}

// The same keys at a terminal, which sends each key's bytes at once.
TEST(ConsoleView, ArrowAndFunctionKeysAreNotEscapeAtATerminal) {
  struct Case {
    std::string keys;
    int result;  // 0: Yes, 1: No
  } cases[] = {{"\x1b[A", 0}, {"\x1bOP", 0}, {"\x1b[15~", 0}, {"\x1b\x1b[D", 0}, {"", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::OnOneLine(c.keys));
    PromptInTerminal terminal;
    ASSERT_GT(terminal.program(), 0);
    ASSERT_TRUE(terminal.WaitFor("[Y/n] > "));
    ASSERT_TRUE(terminal.WaitForMode(true));
    // A sequence, then y; or Escape alone.
    terminal.Type(c.keys.empty() ? "\x1b" : c.keys + "y");
    EXPECT_EQ(terminal.Result(), c.result);
  }
}

}  // namespace
}  // namespace tovik

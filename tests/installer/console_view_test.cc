/*
 * Drives the console view with prepared input and checks both the outcome and the printed text. A
 * shared helper gives the view a pipe to read and a temporary file to write, runs the caller's
 * lambda, and returns the file's bytes. Expected texts go through LocalToUtf8 because the view
 * prints UTF-8.
 */
#include "ui/console/console_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/texts.h"
#include "tests/installer/fakes.h"
#include "ui/host_missing_dialog.h"
#include "ui/install_dialog.h"
#include "xml/charset.h"

namespace tovik {
namespace {

// Runs body with a console view that reads input from a pipe and writes to a
// temporary file; returns what it wrote.
template <typename Body>
std::string WithConsole(const std::string& input, Body body) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The input is written whole before the view exists, so it must fit the pipe's buffer: with
  // nobody reading yet, a longer write would block.
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // With the write end closed, a reader gets end of input after the last byte; left open, the
  // cases with empty input would wait forever.
  close(fds[1]);
  std::FILE* out = std::tmpfile();
  {
    // The inner block ends the view's life before its descriptor and stream are closed.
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
  // An empty line means Yes while end of input means No, so the view has to tell the two apart.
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
    EXPECT_NE(out.find(LocalToUtf8(texts::kHostRunningQuestion)), std::string::npos);
    EXPECT_NE(out.find(LocalToUtf8(texts::kGadgetInstallCaption)), std::string::npos);
  }
}

TEST(ConsoleView, InstallDialogShowsItsTextsInUtf8) {
  InstallSettings settings;
  settings.kind = "GADGET";
  settings.title = "Dummy";
  settings.promptText = texts::kInstallButton;
  settings.footerText = "footer line";
  // Two empty lines install and then finish. With just one, the installation runs, the input ends,
  // and the code is kDialogCancelled although installs is 1.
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
      CInstallDlg dialog(settings, view, [&](std::string*) { return ++installs > 0; });
      code = dialog.DoModal();
    });
    EXPECT_EQ(code, c.code) << c.input;
    EXPECT_EQ(installs, c.installs) << c.input;
    EXPECT_NE(out.find(LocalToUtf8(texts::kGadgetInstallerCaption)), std::string::npos);
    EXPECT_NE(out.find("Dummy" + LocalToUtf8(texts::kGadgetSuffix)), std::string::npos);
    EXPECT_NE(out.find("footer line"), std::string::npos);
    if (c.installs) {
      EXPECT_NE(out.find(LocalToUtf8(texts::kFinishButton)), std::string::npos);
    }
  }
}

TEST(ConsoleView, HostMissingDialogOffersThePage) {
  InstallSettings settings;
  settings.kind = "GADGET";
  testing::FakeProcesses processes;
  int code = -1;
  // An o line opens the page and leaves the dialog running, so two of them give two opened
  // addresses; the empty line then closes it with kDialogOk.
  std::string out = WithConsole("o\no\n\n", [&](ConsoleView& view) {
    CGoTovikDlg dialog(settings, "https://tovik.example/download/", view, processes);
    code = dialog.DoModal();
  });
  EXPECT_EQ(code, kDialogOk);
  EXPECT_EQ(processes.opened.size(), 2u);
  EXPECT_NE(out.find(LocalToUtf8(texts::kHostMissingMessage)), std::string::npos);
  EXPECT_NE(out.find("https://tovik.example/download/"), std::string::npos);
}

}  // namespace
}  // namespace tovik

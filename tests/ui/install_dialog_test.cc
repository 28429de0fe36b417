/*
 * Drives the install dialog through a scripted view, with a small function in place of the real
 * installation. The view plays its actions in order and records the texts and boxes it was shown,
 * and DoModal returns how the dialog ended. A first press runs the installation and a second one
 * finishes; failures, exceptions and a stop during the work each lead to their own ending. When
 * the scripted actions run out, the dialog ends as cancelled, which some tests rely on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/texts.h"
#include "platform/file.h"
#include "tests/app/fakes.h"
#include "tests/ui/dialog_settings.h"
#include "ui/install_dialog.h"

namespace tovik {
namespace {

using test::Action;
using test::ScriptedView;
using test::Settings;

// The kind is matched without regard to case. An empty title leaves the gadget suffix alone as the
// heading, while an unknown kind such as "THEME" gets the template caption and no heading, even
// though it has a title.
TEST(InstallDialog, CaptionAndHeadingFollowTheKind) {
  struct Case {
    std::string kind, title, caption, heading;
  } cases[] = {
      {"GADGET", "Clock", texts::kGadgetInstallerCaption,
       std::string("Clock") + texts::kGadgetSuffix},
      {"gadget", "Clock", texts::kGadgetInstallerCaption,
       std::string("Clock") + texts::kGadgetSuffix},
      {"GADGET", "", texts::kGadgetInstallerCaption, texts::kGadgetSuffix},
      {"Ss", "Stars", texts::kScreenSaverInstallerCaption, "Stars"},
      {"THEME", "Clock", texts::kInstallTemplateCaption, ""},
  };
  for (const Case& c : cases) {
    InstallSettings settings = Settings(c.kind, c.title);
    ScriptedView view;
    CInstallDlg dialog(settings, view, [](std::string*, InstallProgress&) { return true; });
    // Called directly instead of through DoModal, so no action is played and the state seen below
    // is that before the first press.
    EXPECT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.caption, c.caption) << c.kind;
    EXPECT_EQ(dialog.headingText, c.heading) << c.kind;
    EXPECT_EQ(dialog.mainText, "prompt");
    EXPECT_EQ(dialog.footerLine, "footer");
    EXPECT_EQ(dialog.buttonCaption, texts::kInstallButton);
    EXPECT_EQ(dialog.installStep, 0);
    ASSERT_EQ(view.shown.size(), 1u) << "the texts reach the controls once";
    EXPECT_EQ(view.shown[0].heading, c.heading);
  }
}

TEST(InstallDialog, FirstPressInstallsSecondPressFinishes) {
  for (const std::string kind : {"GADGET", "SS", "OTHER"}) {
    InstallSettings settings = Settings(kind);
    ScriptedView view;
    int installs = 0;
    // Enter counts as a press of the button. The third action is there to be left over: if the
    // second press did not end the dialog, it would be used up and the count at the end would be
    // 0.
    view.actions = {Action::PressEnter, Action::PressButton, Action::PressButton};
    CInstallDlg dialog(settings, view, [&](std::string*, InstallProgress&) { return ++installs > 0; });
    EXPECT_EQ(dialog.DoModal(), kDialogFinished);
    EXPECT_EQ(installs, 1) << "a second press never installs again";
    EXPECT_EQ(dialog.buttonCaption, texts::kFinishButton);
    // Any kind but the gadget gets the screen saver's text, "OTHER" included.
    std::string completed =
        kind == "GADGET" ? texts::kGadgetCompleted : texts::kScreenSaverCompleted;
    EXPECT_EQ(dialog.mainText, std::string(texts::kOpeningBracket) + "Clock" + completed);
    EXPECT_TRUE(view.boxes.empty()) << "no box when the host was not running";
    EXPECT_EQ(view.actions.size(), 1u) << "the dialog ended at the second press";
  }
}

TEST(InstallDialog, FinishAfterRunningHostAnnouncesTheStart) {
  struct Case {
    std::string kind, caption;
  } cases[] = {{"GADGET", texts::kGadgetInstallCaption},
               {"ss", texts::kScreenSaverInstallCaption},
               {"OTHER", ""}};
  // The host's running state comes from the settings alone. An unknown kind still gets the box,
  // but with an empty caption.
  for (const Case& c : cases) {
    InstallSettings settings = Settings(c.kind);
    settings.hostWasRunning = true;
    ScriptedView view;
    view.actions = {Action::PressButton, Action::PressButton};
    CInstallDlg dialog(settings, view, [](std::string*, InstallProgress&) { return true; });
    EXPECT_EQ(dialog.DoModal(), kDialogFinished);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].text, texts::kStartingHost);
    EXPECT_EQ(view.boxes[0].caption, c.caption);
    EXPECT_EQ(view.boxes[0].buttons, MessageBoxButtons::Ok);
    EXPECT_EQ(view.boxes[0].icon, MessageBoxIcon::Information);
  }
}

TEST(InstallDialog, FailureIsReportedAndEndsWithOne) {
  InstallSettings settings = Settings("GADGET");
  ScriptedView view;
  // The second press must not be reached: were the dialog still open after the failure, it would
  // install again and add a second box.
  view.actions = {Action::PressButton, Action::PressButton};
  CInstallDlg dialog(settings, view, [](std::string*, InstallProgress&) { return false; });
  EXPECT_EQ(dialog.DoModal(), kDialogFailed);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, std::string("Clock") + texts::kInstallFailed);
  EXPECT_EQ(view.boxes[0].caption, std::string("Clock") + texts::kInstallationOf);
  EXPECT_EQ(view.boxes[0].icon, MessageBoxIcon::Warning);
  EXPECT_EQ(dialog.installStep, 0);
}

// installStep is 1 once the installation has succeeded, yet cancelling in place of the finishing
// press still decides the result.
TEST(InstallDialog, CancelEndsWithTwoEvenAfterSuccess) {
  InstallSettings settings = Settings("GADGET");
  ScriptedView view;
  view.actions = {Action::PressButton, Action::Cancel};
  CInstallDlg dialog(settings, view, [](std::string*, InstallProgress&) { return true; });
  EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
  EXPECT_EQ(dialog.installStep, 1);
}

// An I/O error used to show the bare system text and leave the dialog open,
// so that the installer ended as if nothing had been installed.
TEST(InstallDialog, IoErrorIsAFailureNamingTheFileAndTheCauseInJapanese) {
  InstallSettings settings = Settings("GADGET");
  ScriptedView view;
  view.actions = {Action::PressButton, Action::PressButton};
  int calls = 0;
  // The return type has to be written out: the body only throws, so it would otherwise be deduced
  // as void and could not serve as a result of type bool.
  CInstallDlg dialog(settings, view, [&](std::string*, InstallProgress&) -> bool {
    ++calls;
    throw platform::FileError("tmp\\gadget\\a.txt", "No space left on device",
                              platform::FileProblem::DiskFull);
  });
  EXPECT_EQ(dialog.DoModal(), kDialogFailed);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(view.boxes.size(), 1u);
  const std::string& text = view.boxes[0].text;
  // Position 0 means that the message begins with the usual failure text; the path and the cause
  // may stand anywhere after it. The system's own English wording must not appear.
  EXPECT_EQ(text.find(settings.title + texts::kInstallFailed), 0u);
  EXPECT_NE(text.find(platform::DisplayPath("tmp\\gadget\\a.txt")), std::string::npos);
  EXPECT_NE(text.find(texts::kCauseDiskFull), std::string::npos);
  EXPECT_EQ(text.find("No space"), std::string::npos);
}

TEST(InstallDialog, FailureDetailOfTheInstallationFollowsTheMessage) {
  InstallSettings settings = Settings("GADGET");
  ScriptedView view;
  view.actions = {Action::PressButton};
  // The detail brings its own line break, since the dialog appends it to the message as it stands.
  CInstallDlg dialog(settings, view, [](std::string* detail, InstallProgress&) {
    *detail = "\nDETAIL";
    return false;
  });
  EXPECT_EQ(dialog.DoModal(), kDialogFailed);
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].text, settings.title + texts::kInstallFailed + "\nDETAIL");
}

// An installation of files of size bytes each that tells the dialog of every
// file, as the installer does, and stops when it is asked to.
struct Installation {
  uint64_t files = 0;
  uint64_t size = 0;
  uint64_t written = 0;
  int runs = 0;

  // The function returned refers to this object, so the Installation must outlive the dialog that
  // calls it. written starts from 0 at each run and counts a file before reporting it, so the file
  // at which a stop is asked for is included.
  InstallAction Action() {
    return [this](std::string*, InstallProgress& progress) {
      ++runs;
      progress.Started(files, files * size);
      for (written = 0; written < files;) {
        ++written;
        if (!progress.Advanced(written, written * size)) return false;
      }
      return true;
    };
  }
};

// One press and no more actions, so the dialog ends as cancelled after a complete installation.
// The total is 10000 * 3000 = 30000000 bytes, or 29296.9 KB, shown as 29297; 100 files are 300000
// bytes, shown as 293 KB.
TEST(InstallDialog, ProgressShowsFilesAndBytesWhileTheButtonIsDisabled) {
  InstallSettings settings = Settings("GADGET");
  ScriptedView view;
  view.actions = {Action::PressButton};
  Installation installation{10000, 3000};
  CInstallDlg dialog(settings, view, installation.Action());
  EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
  EXPECT_EQ(installation.written, 10000u);
  // The window answers at every file; the text is drawn at each percent.
  EXPECT_EQ(view.answered, 10000);
  std::vector<std::string> progress;
  for (const auto& shown : view.shown) {
    if (shown.working) progress.push_back(shown.mainText);
  }
  // Makes sure that entries 1 and 2 exist before they are read. Entry 2 already stands at 100
  // files, one percent, so files 1 to 99 drew nothing; the upper bound would be broken at once by
  // a drawing for each file.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_LE(progress.size(), 202u);
  const std::string files = texts::kProgressFiles;
  EXPECT_EQ(progress[1], "0 / 10000" + files + "\n0 / 29297 KB");
  EXPECT_EQ(progress[2], "100 / 10000" + files + "\n293 / 29297 KB");
  EXPECT_EQ(progress.back(), "10000 / 10000" + files + "\n29297 / 29297 KB");
  // Before the first file the button is already disabled; after the last it
  // is live again, as the finish button.
  EXPECT_TRUE(view.shown[1].working);
  EXPECT_FALSE(view.shown.back().working);
  EXPECT_EQ(view.shown.back().button, texts::kFinishButton);
}

// Esc (or the close box) during the work asks whether to stop: No goes on
// and installs; Yes stops at that file, and the dialog ends as cancelled
// without a failure message. A press of the button meanwhile starts nothing.
TEST(InstallDialog, EscDuringTheWorkAsksWhetherToStop) {
  for (MessageBoxResult answer : {MessageBoxResult::No, MessageBoxResult::Yes}) {
    InstallSettings settings = Settings("GADGET");
    ScriptedView view;
    view.actions = {Action::PressButton, Action::PressButton};
    view.answers = {answer};
    // Called with the number of the answer while the installation is still running. The press at
    // 40 must be ignored, which runs == 1 confirms; the cancel at 41 raises the question.
    view.meanwhile = [](CInstallDlg& dialog, int n) {
      if (n == 40) dialog.OnCommand(CInstallDlg::kInstallButtonId);
      if (n == 41) dialog.OnCancel();
    };
    Installation installation{100, 10};
    CInstallDlg dialog(settings, view, installation.Action());
    const bool yes = answer == MessageBoxResult::Yes;
    // After No the work goes on to 100 files and the second scripted press finishes. After Yes the
    // installation returns false, as a failed one does, but the result must be cancelled, and the
    // question must remain the only box.
    EXPECT_EQ(dialog.DoModal(), yes ? kDialogCancelled : kDialogFinished);
    EXPECT_EQ(installation.runs, 1);
    EXPECT_EQ(installation.written, yes ? 41u : 100u);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].question, Question::Stop);
    EXPECT_EQ(view.boxes[0].buttons, MessageBoxButtons::YesNo);
    EXPECT_EQ(view.boxes[0].text, texts::kStopQuestion);
    EXPECT_EQ(view.boxes[0].caption, settings.title + texts::kInstallationOf);
  }
}

}  // namespace
}  // namespace tovik

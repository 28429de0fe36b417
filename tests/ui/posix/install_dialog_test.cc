// The installation dialog names files as the user of Linux knows them.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.h"
#include "tests/app/fakes.h"
#include "ui/install_dialog.h"

namespace tovik {
namespace {

using test::Action;
using test::ScriptedView;

TEST(InstallDialog, IoErrorNamesTheFileWithSlashes) {
  InstallSettings settings;
  settings.kind = "GADGET";
  settings.title = "Clock";
  ScriptedView view;
  view.actions = {Action::PressButton, Action::PressButton};
  // The installer throws instead of returning false, so DoModal itself must turn the error into
  // one message box and the kDialogFailed result.
  CInstallDlg dialog(settings, view, [&](std::string*, InstallProgress&) -> bool {
    throw platform::FileError("tmp\\gadget\\a.txt", "No space left on device",
                              platform::FileProblem::DiskFull);
  });
  EXPECT_EQ(dialog.DoModal(), kDialogFailed);
  ASSERT_EQ(view.boxes.size(), 1u);
  // The error carries the program's path with backslashes; the box must show it with slashes, the
  // form that works on Linux.
  EXPECT_NE(view.boxes[0].text.find("tmp/gadget/a.txt"), std::string::npos);
}

}  // namespace
}  // namespace tovik

/*
 * Runs the dialog shown when the host is missing against a scripted view and recorded processes,
 * and checks its texts, what its link opens and the result it ends with.
 */
#include "ui/host_missing_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/texts.h"
#include "tests/app/fakes.h"
#include "tests/ui/dialog_settings.h"

namespace tovik {
namespace {

using test::Action;
using test::FakeProcesses;
using test::ScriptedView;
using test::Settings;

TEST(HostMissingDialog, CaptionFooterLinkAndEndings) {
  struct Case {
    std::string kind, caption;
  } cases[] = {{"gadget", texts::kGadgetInstallerCaption},
               {"SS", texts::kScreenSaverInstallerCaption},
               {"X", texts::kHostMissingTemplateCaption}};
  // Clicking the link leaves the dialog open: two clicks open the address twice, and only Enter
  // ends it with kDialogOk. A kind that is neither gadget nor screen saver gets the template
  // caption.
  for (const Case& c : cases) {
    InstallSettings settings = Settings(c.kind);
    ScriptedView view;
    FakeProcesses processes;
    view.actions = {Action::ClickLink, Action::ClickLink, Action::PressEnter};
    CGoTovikDlg dialog(settings, "https://tovik.example/download/", view, processes);
    EXPECT_EQ(dialog.DoModal(), kDialogOk);
    EXPECT_EQ(view.lastCaption, c.caption);
    EXPECT_EQ(view.lastFooter, "footer");
    EXPECT_EQ(processes.opened, std::vector<std::string>(2, "https://tovik.example/download/"));
    EXPECT_EQ(dialog.message, texts::kHostMissingMessage);
  }
  // With no actions scripted the dialog ends as cancelled, and nothing may have been opened.
  InstallSettings settings = Settings("GADGET");
  ScriptedView view;
  FakeProcesses processes;
  CGoTovikDlg dialog(settings, "x", view, processes);
  EXPECT_EQ(dialog.DoModal(), kDialogCancelled);
  EXPECT_TRUE(processes.opened.empty());
}

}  // namespace
}  // namespace tovik

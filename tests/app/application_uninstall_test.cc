// The removal of an add-on from start to end: the question before anything
// is closed, the files, the list's entry and the record gone, the user's
// files kept and named, and nothing touched without a record.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/application.h"
#include "app/texts.h"
#include "tests/app/application_fixture.h"

namespace tovik {
namespace {

using test::StartupTest;
namespace fs = std::filesystem;

// Runs the removal of an add-on in a sandboxed host folder and checks the boxes shown, the files
// left and the exit code. The constructor installs the add-on through the same Run() and then sets
// uninstall, so a test's own Run() is a removal. Each test scripts view.answers before that call,
// one answer per box in order, and afterwards reads view.boxes and the disk.
class UninstallTest : public StartupTest {
 protected:
  UninstallTest() {
    sandbox.RegisterHost();
    // The list as it was before the installation: the removal has to give back these exact bytes,
    // and a list that differs from them still holds the installation's change.
    test::WriteBytes(sandbox.host() / "engadget.xml", test::kClockList);
    // Installed first, as a user would.
    view.actions = {test::Action::PressButton, test::Action::PressButton};
    EXPECT_EQ(Run(), kExitInstalled);
    // Makes index 0 the removal's first box; view.installDialogs is not reset and keeps the
    // installation's count of 1.
    view.boxes.clear();
    uninstall = true;
  }
  fs::path gadget() const { return sandbox.host() / "gadget" / "dummygadget"; }
  fs::path record() const { return sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml"; }
};

TEST_F(UninstallTest, RemovesTheAddOnItsEntryAndItsRecordAndNothingElse) {
  ASSERT_TRUE(fs::exists(record()));
  // Only the question is scripted. With no answers left, the view returns Ok for a box with just
  // an Ok button and No for others.
  view.answers = {MessageBoxResult::Yes};
  EXPECT_EQ(Run(), kExitInstalled);
  ASSERT_EQ(view.boxes.size(), 2u);
  EXPECT_EQ(view.boxes[0].question, Question::Uninstall);
  EXPECT_EQ(view.boxes[0].text,
            std::string(texts::kOpeningBracket) + "Dummy" + texts::kUninstallQuestion);
  EXPECT_EQ(view.boxes[0].caption, std::string("Dummy") + texts::kUninstallationOf);
  EXPECT_EQ(view.boxes[1].text,
            std::string(texts::kOpeningBracket) + "Dummy" + texts::kUninstallCompleted);
  EXPECT_EQ(view.boxes[1].icon, MessageBoxIcon::Information);
  EXPECT_FALSE(fs::exists(gadget()));
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_EQ(test::ReadBytes(sandbox.host() / "engadget.xml"), test::kClockList);
  EXPECT_EQ(view.installDialogs, 1) << "the removal shows no installer dialog";
}

TEST_F(UninstallTest, TheUsersFilesStayAndAreNamed) {
  // One file the add-on brought, since changed, and one it never brought.
  test::WriteBytes(gadget() / "gadget.xml", "changed");
  test::WriteBytes(gadget() / "mine.txt", "mine");
  view.answers = {MessageBoxResult::Yes};
  EXPECT_EQ(Run(), kExitInstalled);
  ASSERT_EQ(view.boxes.size(), 2u);
  EXPECT_NE(view.boxes[1].text.find(texts::kUninstallKept), std::string::npos);
  EXPECT_NE(view.boxes[1].text.find(platform::DisplayPath(settings.destinationRoot +
                                                          "dummygadget\\gadget.xml")),
            std::string::npos);
  EXPECT_EQ(test::ReadBytes(gadget() / "gadget.xml"), "changed");
  EXPECT_EQ(test::ReadBytes(gadget() / "mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(record()));
}

// Declined, or without a record, nothing is closed or changed, and the
// exit says that nothing was removed.
TEST_F(UninstallTest, DeclinedOrWithoutARecordNothingIsClosedOrChanged) {
  // Declined comes first because it leaves the record in place for the second pass to remove.
  for (bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord ? "declined" : "no record");
    if (!withRecord) fs::remove(record());
    // Without a running host, an empty windows.closed would prove nothing.
    StartFakeHost();
    view.boxes.clear();
    // Without a record this No is spent on the Ok-only notice, as the view hands out scripted
    // answers whatever the buttons.
    view.answers = {MessageBoxResult::No};
    const auto before = test::ReadBytes(gadget() / "gadget.xml");
    EXPECT_EQ(Run(), kExitNothingInstalled);
    ASSERT_EQ(view.boxes.size(), 1u);
    if (withRecord) {
      EXPECT_EQ(view.boxes[0].question, Question::Uninstall);
    } else {
      EXPECT_EQ(view.boxes[0].text, texts::kUninstallNoRecord);
      EXPECT_EQ(view.boxes[0].buttons, MessageBoxButtons::Ok);
    }
    EXPECT_TRUE(windows.closed.empty()) << "the host was not asked to close";
    EXPECT_EQ(test::ReadBytes(gadget() / "gadget.xml"), before);
    EXPECT_NE(test::ReadBytes(sandbox.host() / "engadget.xml"), test::kClockList);
    StopFakeHost();
  }
}

TEST_F(UninstallTest, ARunningHostIsClosedAndStartedAgain) {
  StartFakeHost();
  view.answers = {MessageBoxResult::Yes, MessageBoxResult::Yes};
  // The fake window system only records the close message and calls onClose, so the host has to be
  // stopped here.
  windows.onClose = [&] { StopFakeHost(); };
  EXPECT_EQ(Run(), kExitInstalled);
  ASSERT_EQ(view.boxes.size(), 3u);
  EXPECT_EQ(view.boxes[0].question, Question::Uninstall) << "asked before the host is closed";
  EXPECT_EQ(view.boxes[1].question, Question::CloseHost);
  EXPECT_NE(view.boxes[2].text.find(texts::kStartingHost), std::string::npos);
  EXPECT_FALSE(fs::exists(gadget()));
  EXPECT_EQ(processes.started.size(), 1u);
}

}  // namespace
}  // namespace tovik

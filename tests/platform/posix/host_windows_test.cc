/*
 * Checks how the window system lists top-level windows, reads their integer properties and asks
 * them to close, against a real X server where there is one. The fixture makes windows and
 * properties on its own connection, and the WindowSystem under test looks at them from outside.
 * Each test therefore calls XSync before it asks, since Xlib buffers requests and the server might
 * otherwise not know the windows yet.
 */
#include "platform/host_windows.h"

// gtest comes before Xlib, whose macros (None, Bool) would break its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

#include <cstdlib>
#include <vector>

#include "tests/platform/platform_test_util.h"

namespace tovik::platform {
namespace {

using test::ScopedEnv;

std::vector<WindowHandle> AllWindows(WindowSystem& system) {
  std::vector<WindowHandle> windows;
  system.EnumerateTopLevelWindows([&](WindowHandle w) {
    windows.push_back(w);
    // Returning true asks for the next window, so the list is complete.
    return true;
  });
  return windows;
}

bool Contains(const std::vector<WindowHandle>& windows, Window w) {
  for (WindowHandle h : windows) {
    // Handles are compared directly with X window ids, which the tests also pass to the system as
    // handles.
    if (h == w) return true;
  }
  return false;
}

TEST(HostWindowsTest, NoDisplayMeansNoWindows) {
  ScopedEnv noDisplay("DISPLAY", std::nullopt);
  // Opening without a display still gives an object; its list is empty, properties read as 0 and a
  // close request does nothing.
  auto system = OpenWindowSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(AllWindows(*system).empty());
  EXPECT_EQ(system->GetProperty(1, "OstraDesktopSystem"), 0);
  system->SendCloseMessage(1);
}

// These run where a display is present (under Xvfb in the test run); the
// test makes its windows on a connection of its own.
class HostWindowsXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves the test body out, but TearDown still runs, hence its null check.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) GTEST_SKIP() << "display cannot be opened";
    root_ = DefaultRootWindow(display_);
    hostAtom_ = XInternAtom(display_, "OstraDesktopSystem", False);
  }
  void TearDown() override {
    // Closing the connection also destroys the windows made on it, so the tests need not do so one
    // by one.
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  Window MakeWindow(Window parent) {
    Window w = XCreateSimpleWindow(display_, parent, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display_, w);
    return w;
  }
  void SetCardinal(Window w, Atom type, long value) {
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so value must be
    // a long. The type is a parameter so that a test can store a wrong one.
    XChangeProperty(display_, w, hostAtom_, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }

  Display* display_ = nullptr;
  Window root_ = None;
  Atom hostAtom_ = None;
};

TEST_F(HostWindowsXTest, ReadsThePropertyOfTopLevelWindows) {
  Window host = MakeWindow(root_);
  Window other = MakeWindow(root_);
  Window two = MakeWindow(root_);
  Window wrongType = MakeWindow(root_);
  SetCardinal(host, XA_CARDINAL, 1);
  SetCardinal(two, XA_CARDINAL, 2);
  SetCardinal(wrongType, XA_INTEGER, 1);
  XSync(display_, False);

  auto system = OpenWindowSystem();
  auto windows = AllWindows(*system);
  for (Window w : {host, other, two, wrongType}) EXPECT_TRUE(Contains(windows, w));
  EXPECT_EQ(system->GetProperty(host, "OstraDesktopSystem"), 1);
  EXPECT_EQ(system->GetProperty(other, "OstraDesktopSystem"), 0);
  EXPECT_EQ(system->GetProperty(two, "OstraDesktopSystem"), 2);
  // The stored value is 1, but its type is INTEGER and not CARDINAL, so it reads as 0, like a
  // property that is not set.
  EXPECT_EQ(system->GetProperty(wrongType, "OstraDesktopSystem"), 0);
  EXPECT_EQ(system->GetProperty(host, "NoSuchPropertyAnywhere"), 0);
  // A window that is gone is an error on the server, not the end of us.
  XDestroyWindow(display_, host);
  XSync(display_, False);
  // Xlib's default error handler ends the process, so reaching the end of this test shows that the
  // bad window id was dealt with.
  EXPECT_EQ(system->GetProperty(host, "OstraDesktopSystem"), 0);
  system->SendCloseMessage(host);
}

// Two clients sit inside frames: one two levels down, known by the host property, and one directly
// below its frame, known by WM_STATE. The enumeration must give the clients in place of their
// frames.
TEST_F(HostWindowsXTest, FindsTheClientInsideAWindowManagerFrame) {
  Window frame = MakeWindow(root_);
  Window decoration = MakeWindow(frame);
  Window client = MakeWindow(decoration);
  SetCardinal(client, XA_CARDINAL, 1);
  Window managedFrame = MakeWindow(root_);
  Window managed = MakeWindow(managedFrame);
  Atom wmState = XInternAtom(display_, "WM_STATE", False);
  long state[2] = {1, 0};
  XChangeProperty(display_, managed, wmState, wmState, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(state), 2);
  XSync(display_, False);

  auto system = OpenWindowSystem();
  auto windows = AllWindows(*system);
  EXPECT_TRUE(Contains(windows, client));
  EXPECT_FALSE(Contains(windows, frame));
  EXPECT_TRUE(Contains(windows, managed));
  EXPECT_FALSE(Contains(windows, managedFrame));
  EXPECT_EQ(system->GetProperty(client, "OstraDesktopSystem"), 1);
}

TEST_F(HostWindowsXTest, TakesClientsFromTheWindowManagersList) {
  Window virtualRoot = MakeWindow(root_);
  Window level1 = MakeWindow(virtualRoot);
  Window level2 = MakeWindow(level1);
  Window level3 = MakeWindow(level2);
  Window level4 = MakeWindow(level3);
  // Six levels below the root, so only the list set on the root window can lead to it.
  Window deep = MakeWindow(level4);  // deeper than a frame is searched
  Atom clientList = XInternAtom(display_, "_NET_CLIENT_LIST", False);
  XChangeProperty(display_, root_, clientList, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&deep), 1);
  XSync(display_, False);

  auto system = OpenWindowSystem();
  EXPECT_TRUE(Contains(AllWindows(*system), deep));
  // The root window outlives this connection, and a list left on it would name a dead window to
  // later tests.
  XDeleteProperty(display_, root_, clientList);
  XSync(display_, False);
}

TEST_F(HostWindowsXTest, EnumerationStopsWhenTheVisitorSaysSo) {
  MakeWindow(root_);
  MakeWindow(root_);
  XSync(display_, False);
  auto system = OpenWindowSystem();
  int visits = 0;
  // The first visit raises visits to 1, and 1 < 1 is false, so the second window must not be
  // visited.
  system->EnumerateTopLevelWindows([&](WindowHandle) { return ++visits < 1; });
  EXPECT_EQ(visits, 1);
}

TEST_F(HostWindowsXTest, CloseMessageIsDeleteWindow) {
  Window host = MakeWindow(root_);
  XSync(display_, False);
  auto system = OpenWindowSystem();
  system->SendCloseMessage(host);

  XEvent event;
  bool received = false;
  // The message comes from another connection, so it is polled for. Each XSync is a round trip to
  // the server, and the check does not block, so a message that never comes ends the loop after
  // 100 tries.
  for (int i = 0; i < 100 && !received; ++i) {
    XSync(display_, False);
    received = XCheckTypedWindowEvent(display_, host, ClientMessage, &event);
  }
  ASSERT_TRUE(received);
  EXPECT_EQ(event.xclient.message_type, XInternAtom(display_, "WM_PROTOCOLS", False));
  EXPECT_EQ(event.xclient.format, 32);
  // In a WM_PROTOCOLS message the first data item names the protocol, here the request to close.
  EXPECT_EQ(static_cast<Atom>(event.xclient.data.l[0]),
            XInternAtom(display_, "WM_DELETE_WINDOW", False));
}

}  // namespace
}  // namespace tovik::platform

// Start-up meets a host whose thread ends holding its mutex: Windows then
// counts the mutex as abandoned, and the next to wait for it gets it.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/named_mutex.h"
#include "tests/installer/startup_fixture.h"

namespace tovik {
namespace {

using testing::Action;
using testing::StartupTest;

TEST_F(StartupTest, HostThatEndsWithoutReleasingItsMutexCountsAsClosed) {
  sandbox.RegisterHost();
  // The host's thread takes the mutex and, at the close request, ends without
  // giving it up, as a host that dies does; its handle stays open here.
  std::unique_ptr<platform::NamedMutex> host;
  bool existed = true;
  std::promise<void> taken, closeRequested;
  std::thread hostThread([&] {
    host = platform::CreateNamedMutex("OstraDesktopSystem", &existed);
    taken.set_value();
    closeRequested.get_future().wait();
  });
  taken.get_future().wait();
  ASSERT_TRUE(host != nullptr);
  ASSERT_FALSE(existed);
  windows.windows = {{8, 1}};
  windows.onClose = [&] {
    closeRequested.set_value();
    hostThread.join();
  };
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(windows.closed.size(), 1u);
  EXPECT_EQ(view.installDialogs, 1);
  if (hostThread.joinable()) {
    closeRequested.set_value();
    hostThread.join();
  }
}

}  // namespace
}  // namespace tovik

// Start-up meets a host process that dies holding its mutex (fork, kill).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/application.h"
#include "platform/named_mutex.h"
#include "tests/installer/startup_fixture.h"

namespace tovik {
namespace {

using testing::Action;
using testing::StartupTest;

TEST_F(StartupTest, HostThatEndsWithoutReleasingItsMutexCountsAsClosed) {
  sandbox.RegisterHost();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    bool existed = false;
    auto mutex = platform::CreateNamedMutex("OstraDesktopSystem", &existed);
    char byte = existed ? 'n' : 'y';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  windows.windows = {{8, 1}};
  // The host dies on the close request, as most programs end: its mutex is
  // left abandoned, never released.
  windows.onClose = [&] {
    kill(host, SIGKILL);
    waitpid(host, nullptr, 0);
  };
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::PressButton, Action::PressButton};
  EXPECT_EQ(Run(), kExitInstalled);
  EXPECT_EQ(windows.closed.size(), 1u);
  EXPECT_EQ(view.installDialogs, 1);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace tovik

#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace tovik::platform {
namespace {

// Standard output closed, as a program started with ">&-" has it: there is
// nothing to print to, so --help and --version take another way.
TEST(ConsoleTest, ClosedStandardOutputIsNoConsole) {
  std::fflush(stdout);
  int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved, 0);
  EXPECT_TRUE(HasStandardOutput());
  close(STDOUT_FILENO);
  bool closed = HasStandardOutput();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(HasStandardOutput());
}

}  // namespace
}  // namespace tovik::platform

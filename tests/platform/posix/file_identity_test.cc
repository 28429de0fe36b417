// What Linux alone has for the same-file question: symbolic links and FIFOs
// (the portable cases are in tests/platform/file_identity_test.cc).
#include "platform/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/platform/file_fixture.h"
#include "tests/support/file_bytes.h"

namespace tovik::platform {
namespace {

using FileIdentityPosixTest = test::FileTest;

TEST_F(FileIdentityPosixTest, LinksAreFollowedAndAFifoIsLookedAtWithoutBlocking) {
  test::WriteBytes(native_ / "file", "x");
  // Each link target is relative, so it resolves against the folder that holds the link and not
  // the working directory. The one to "." gives every item here a second route.
  ASSERT_EQ(symlink("file", (native_ / "to file").c_str()), 0);
  ASSERT_EQ(symlink("to file", (native_ / "to the link").c_str()), 0);
  ASSERT_EQ(symlink(".", (native_ / "to the folder").c_str()), 0);
  ASSERT_EQ(symlink("missing", (native_ / "dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((native_ / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(IsSameFile(root_ + "\\file", root_ + "\\to file"));
  EXPECT_TRUE(IsSameFile(root_ + "\\file", root_ + "\\to the link"));
  EXPECT_TRUE(IsSameFile(root_ + "\\file", root_ + "\\to the folder\\file"));
  EXPECT_TRUE(IsSameFile(root_, root_ + "\\to the folder"));
  // Both arguments are the same string, yet the answer is no: "missing" was not made, so there is
  // no file to compare.
  EXPECT_FALSE(IsSameFile(root_ + "\\dangling", root_ + "\\dangling"));
  // Nobody has the FIFO's other end open, so a plain blocking open would hang the test here.
  EXPECT_TRUE(IsSameFile(root_ + "\\fifo", root_ + "\\to the folder\\fifo"));
  EXPECT_FALSE(IsSameFile(root_ + "\\fifo", root_ + "\\file"));
}

}  // namespace
}  // namespace tovik::platform

#include "platform/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"
#include "tests/platform/platform_test_util.h"
#include "tests/support/failing_disk.h"

namespace tovik::platform {
namespace {

using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class ReplaceFileTest : public ::testing::Test {
 protected:
  ReplaceFileTest() : list_(folder_.path() / "engadget.xml") { WriteBytes(list_, "old"); }

  std::string program() const { return ProgramPath(list_.string()); }
  // The names in the folder besides the list itself.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      if (entry.path() != list_) names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Lets the user nobody reach the folder and create files in it; false when
  // a folder above it is closed to other users.
  bool OpenToNobody() {
    for (fs::path p = folder_.path().parent_path(); p != p.root_path(); p = p.parent_path()) {
      struct stat st;
      if (stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    }
    return chmod(folder_.path().c_str(), 0777) == 0;
  }
  bool CanCreateBeside() const {
    fs::path probe = folder_.path() / "probe";
    int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    close(fd);
    return unlink(probe.c_str()) == 0;
  }

  // Runs body in a child process that has become the user nobody; its exit
  // status.
  static int AsNobody(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(100);
      _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TestFolder folder_{"platform"};
  fs::path list_;
};

TEST_F(ReplaceFileTest, ReadOnlyListIsNotRewritten) {
  // No write bit at all is read-only even to root; a write bit of the group
  // or others alone is not, for root.
  for (mode_t mode : {0444, 0400, 0000, 0555}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(list_.c_str(), mode), 0);
    EXPECT_FALSE(ReplaceFileContents(program(), "new"));
    EXPECT_EQ(ReadBytes(list_), "old");
    struct stat st;
    ASSERT_EQ(stat(list_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_TRUE(Others().empty());
  }
  // Whoever may write the file may replace it.
  ASSERT_EQ(chmod(list_.c_str(), geteuid() == 0 ? 0464 : 0644), 0);
  EXPECT_TRUE(ReplaceFileContents(program(), "new"));
  EXPECT_EQ(ReadBytes(list_), "new");

  if (geteuid() != 0) return;
  // Another user may not replace a list that only its owner may write, even in
  // a folder where that user may create files.
  if (!OpenToNobody()) GTEST_SKIP() << "the temporary folder is closed to other users";
  ASSERT_EQ(chmod(list_.c_str(), 0644), 0);
  EXPECT_EQ(AsNobody([&] {
              if (!CanCreateBeside()) return 2;
              return ReplaceFileContents(program(), "theirs") ? 1 : 0;
            }),
            0);
  EXPECT_EQ(ReadBytes(list_), "new");
  EXPECT_TRUE(Others().empty());
}

TEST_F(ReplaceFileTest, ListKeepsItsOwnerGroupModeAndExtendedAttributes) {
  const bool root = geteuid() == 0;
  const uid_t owner = root ? 4321 : geteuid();
  const gid_t group = root ? 5432 : getegid();
  ASSERT_EQ(chown(list_.c_str(), owner, group), 0);
  ASSERT_EQ(chmod(list_.c_str(), 0640), 0);
  const bool xattrs = setxattr(list_.c_str(), "user.tovik", "kept", 4, 0) == 0;
  // An access control list: owner rw, user nobody r, group r, mask r, others
  // nothing. As the folder's default list it goes to every new file there,
  // the replacement's new file among them; the old file has none.
  std::string acl("\x02\0\0\0", 4);
  auto put = [&acl](uint16_t tag, uint16_t perm, uint32_t id) {
    for (uint32_t v : {uint32_t{tag} | (uint32_t{perm} << 16), id}) {
      for (int i = 0; i < 4; ++i) acl.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
  };
  put(0x01, 6, UINT32_MAX);
  put(0x02, 4, kNobody);
  put(0x04, 4, UINT32_MAX);
  put(0x10, 4, UINT32_MAX);
  put(0x20, 0, UINT32_MAX);
  const bool acls =
      setxattr(folder_.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;

  ASSERT_TRUE(ReplaceFileContents(program(), "new"));
  EXPECT_EQ(ReadBytes(list_), "new");
  struct stat st;
  ASSERT_EQ(stat(list_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (xattrs) {
    char value[16] = {};
    EXPECT_EQ(getxattr(list_.c_str(), "user.tovik", value, sizeof value), 4);
    EXPECT_EQ(std::string(value, 4), "kept");
  }
  if (acls) {
    EXPECT_LT(getxattr(list_.c_str(), "system.posix_acl_access", nullptr, 0), 0)
        << "the folder's default list was not the old file's";
    // A list that the old file has is kept.
    ASSERT_EQ(setxattr(list_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
    ASSERT_TRUE(ReplaceFileContents(program(), "newer"));
    std::string kept(acl.size(), '\0');
    EXPECT_EQ(getxattr(list_.c_str(), "system.posix_acl_access", kept.data(), kept.size()),
              static_cast<ssize_t>(acl.size()));
    EXPECT_EQ(kept, acl);
    ASSERT_EQ(removexattr(folder_.path().c_str(), "system.posix_acl_default"), 0);
    ASSERT_EQ(removexattr(list_.c_str(), "system.posix_acl_access"), 0);
  }
  EXPECT_TRUE(Others().empty());

  if (!root) return;
  // A writer who may write the list but cannot give it back to its owner
  // fails and leaves it as it was.
  if (!OpenToNobody()) GTEST_SKIP() << "the temporary folder is closed to other users";
  ASSERT_EQ(chown(list_.c_str(), 0, kNobody), 0);
  ASSERT_EQ(chmod(list_.c_str(), 0664), 0);
  std::string before = ReadBytes(list_);
  EXPECT_EQ(AsNobody([&] {
              if (!CanCreateBeside() || access(list_.c_str(), W_OK) != 0) return 2;
              return ReplaceFileContents(program(), "theirs") ? 1 : 0;
            }),
            0);
  EXPECT_EQ(ReadBytes(list_), before);
  ASSERT_EQ(stat(list_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_TRUE(Others().empty());
}

// Two writers of one file (two runs of a tool with the same output) each
// get a new file of their own, and each commit puts a whole file in place.
TEST_F(ReplaceFileTest, TwoWritersOfOneFileEachGetANewFileOfTheirOwn) {
  FileReplacement first(program());
  FileReplacement second(program());
  ASSERT_TRUE(first.Begin());
  ASSERT_TRUE(second.Begin());
  EXPECT_EQ(Others().size(), 2u);
  first.file().Write("first ", 6);
  second.file().Write("second", 6);
  first.file().Write("whole", 5);
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ(ReadBytes(list_), "second");
  ASSERT_TRUE(first.Commit());
  EXPECT_EQ(ReadBytes(list_), "first whole");
  EXPECT_TRUE(Others().empty());
}

TEST_F(ReplaceFileTest, AReplacementNotCommittedLeavesTheOldFileAndNoNewOne) {
  {
    FileReplacement replacement(program());
    ASSERT_TRUE(replacement.Begin());
    replacement.file().Write("half", 4);
  }
  EXPECT_EQ(ReadBytes(list_), "old");
  EXPECT_TRUE(Others().empty());

  // A failing write names the file the caller knows, not the new file.
  FileReplacement replacement(program());
  ASSERT_TRUE(replacement.Begin());
  test::FailingDisk failingCommit(1);
  EXPECT_FALSE(failingCommit.CommitReplacement(replacement));
  EXPECT_NE(replacement.cause().find("flush failed"), std::string::npos) << replacement.cause();
  EXPECT_EQ(ReadBytes(list_), "old");
  EXPECT_TRUE(Others().empty());
  try {
    replacement.file().Write("x", 1);  // closed by the failure
    ADD_FAILURE() << "a write after a failed commit went through";
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), program());
  }
}

TEST_F(ReplaceFileTest, AGivenModeIsTheResultsModeNewOrOld) {
  fs::path fresh = folder_.path() / "setup";
  for (const fs::path& path : {fresh, list_}) {
    SCOPED_TRACE(path.string());
    FileReplacement replacement(ProgramPath(path.string()), 0751);
    ASSERT_TRUE(replacement.Begin());
    replacement.file().Write("program", 7);
    ASSERT_TRUE(replacement.Commit());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(ReadBytes(path), "program");
  }
  // Without a mode, a new file gets the default one, which the umask limits.
  fs::path other = folder_.path() / "other";
  mode_t mask = umask(022);
  ASSERT_TRUE(ReplaceFileContents(ProgramPath(other.string()), "x"));
  umask(mask);
  EXPECT_EQ(fs::status(other).permissions(), fs::perms(0644));
}

// A link at the path stays a link; the file it names is replaced.
TEST_F(ReplaceFileTest, ALinkAtThePathIsFollowed) {
  fs::path link = folder_.path() / "link.xml";
  fs::create_symlink(list_, link);
  ASSERT_TRUE(ReplaceFileContents(ProgramPath(link.string()), "through"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(list_), "through");
}

TEST_F(ReplaceFileTest, TemporaryListsOfDeadWritersAreRemoved) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const std::string own = std::to_string(getpid());
  const std::string gone = std::to_string(dead);
  for (const std::string& name : {".engadget.xml.~" + gone + "-1",    // stale
                                  ".engadget.xml.~" + gone + "-27",   // stale
                                  ".engadget.xml.~" + own + "-3",     // a writer that runs
                                  std::string(".engadget.xml.~1-1"),  // init runs
                                  ".engadget.xml.~" + gone + "-x",    // not a temp name
                                  ".engadget.xml.~" + gone,           // not a temp name
                                  ".other.xml.~" + gone + "-1",       // another file's
                                  "engadget.xml.~" + gone + "-1"}) {
    WriteBytes(folder_.path() / name, "partial");
  }
  fs::create_directory(folder_.path() / (".engadget.xml.~" + gone + "-5"));  // no file

  EXPECT_EQ(RemoveStaleReplaceTemps(program()), 2);
  std::vector<std::string> left = Others();
  std::vector<std::string> kept{".engadget.xml.~" + gone,
                                ".engadget.xml.~" + gone + "-5",
                                ".engadget.xml.~" + gone + "-x",
                                ".engadget.xml.~" + own + "-3",
                                ".engadget.xml.~1-1",
                                ".other.xml.~" + gone + "-1",
                                "engadget.xml.~" + gone + "-1"};
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  EXPECT_EQ(ReadBytes(list_), "old");
}

}  // namespace
}  // namespace tovik::platform

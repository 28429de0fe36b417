// A journal that is not a file of the user's alone: links, a FIFO, modes,
// a second name, another owner, and one larger than any installation
// writes, each set aside without being read or followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "package/install_journal.h"
#include "tests/package/journal_fixture.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::JournalTrustTest;
using test::ReadBytes;
using test::WriteBytes;

// A journal that would undo a change outside, were it followed or believed.
class JournalStandingTest : public JournalTrustTest {
 protected:
  void SetUp() override {
    Prepare();
    WriteBytes(outside() / "secret.txt", "secret");
    // As ours, but its file is what the case makes of it.
    hostile_ = Ours().Record('N', {"G\\old.txt", ""}).str();
  }
  std::string hostile_;
};

TEST_F(JournalStandingTest, ALinkToAJournalIsSetAsideNotFollowed) {
  WriteBytes(outside() / "journal", hostile_);
  fs::create_symlink(outside() / "journal", journal());
  ExpectSetAside(JournalFault::Link);
  EXPECT_TRUE(fs::is_symlink(temp_.path() / "journal.refused"));
  EXPECT_EQ(ReadBytes(dest() / "G" / "old.txt"), "old");
}

TEST_F(JournalStandingTest, ADanglingLinkIsSetAside) {
  fs::create_symlink(outside() / "nothing", journal());
  ExpectSetAside(JournalFault::Link);
  EXPECT_FALSE(fs::exists(outside() / "nothing"));
}

TEST_F(JournalStandingTest, AFifoIsSetAsideWithoutBeingOpened) {
  ASSERT_EQ(::mkfifo(journal().c_str(), 0600), 0);
  // Opened for reading, a FIFO without a writer would block the recovery.
  ExpectSetAside(JournalFault::NotAFile);
}

TEST_F(JournalStandingTest, AJournalOthersMayWriteIsSetAside) {
  for (fs::perms write : {fs::perms::group_write, fs::perms::others_write}) {
    SCOPED_TRACE(write == fs::perms::group_write ? "group" : "others");
    fs::remove_all(temp_.path() / "journal.refused");
    WriteJournal(hostile_);
    fs::permissions(journal(), write, fs::perm_options::add);
    ExpectSetAside(JournalFault::OthersMayWrite);
  }
}

TEST_F(JournalStandingTest, AJournalWithASecondNameIsSetAside) {
  WriteJournal(hostile_);
  fs::create_hard_link(journal(), outside() / "second-name");
  ExpectSetAside(JournalFault::SeveralNames);
}

// Only root can give a file to another user; others skip this case.
TEST_F(JournalStandingTest, AJournalOfAnotherOwnerIsSetAside) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to another user";
  WriteJournal(hostile_);
  ASSERT_EQ(::chown(journal().c_str(), 65534, 65534), 0);
  ExpectSetAside(JournalFault::OtherOwner);
}

// A sparse journal far over the bound is refused by its size alone: nothing
// of it is read, and no memory is taken for it.
TEST_F(JournalStandingTest, AHugeSparseJournalIsSetAsideUnread) {
  for (uint64_t size : {InstallJournal::kLargestJournal + 1, uint64_t{64} << 30}) {
    SCOPED_TRACE(size);
    fs::remove_all(temp_.path() / "journal.refused");
    WriteJournal(hostile_);
    fs::resize_file(journal(), size);
    ExpectSetAside(JournalFault::TooLarge);
  }
}

// The journal an installation begins is the user's alone, whatever the umask.
TEST_F(JournalStandingTest, AJournalIsCreatedForTheUserAloneWhateverTheUmask) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    mode_t old = ::umask(mask);
    fs::remove(journal());
    InstallJournal created(disk_);
    bool begun = created.Begin(JournalPath(), Destination());
    ::umask(old);
    ASSERT_TRUE(begun);
    struct stat st;
    ASSERT_EQ(::stat(journal().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(created.RollBack());
  }
}

}  // namespace
}  // namespace tovik

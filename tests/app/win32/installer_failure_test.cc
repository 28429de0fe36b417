// An installer killed half way on Windows: its child process is a death test
// of GoogleTest, which Windows runs afresh in the test's own sandbox.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/texts.h"
#include "package/install_journal.h"
#include "platform/file.h"
#include "platform/replace_file.h"
#include "tests/app/installer_failure_fixture.h"

namespace tovik {
namespace {

using test::InstallFailureTest;
using test::MakeArchive;
using test::Sandbox;
namespace fs = std::filesystem;

// Writes bytes into a new temporary file of the system's; false when none
// could be made.
bool LeaveTempFile(const std::string& bytes) {
  std::string path = platform::MakeTempFileName();
  platform::File file;
  if (path.empty() || !file.OpenCreate(path)) return false;
  file.Write(bytes.data(), bytes.size());
  file.Close();
  return true;
}

TEST_F(InstallFailureTest, InstallerKilledPartWayIsUndoneAtTheNextStart) {
  auto before = HostNow();
  // Killed after keeping the list (its backup is then the same file under a
  // second name), and killed after replacing it; each time with its copy of
  // the archive left in the temporary folder.
  for (bool listReplaced : {false, true}) {
    SCOPED_TRACE(listReplaced ? "list replaced" : "list kept");
    EXPECT_EXIT(
        {
          InstallJournal journal(disk);
          bool begun =
              journal.Begin(settings.hostFolder + kJournalName, settings.destinationRoot) &&
              journal.KeepList(settings.hostFolder + kListFileName);
          if (listReplaced) {
            begun = begun && platform::ReplaceFileContents(settings.hostFolder + kListFileName,
                                                           "<new list/>");
          }
          std::_Exit(begun && LeaveTempFile(MakeArchive({{"dummygadget\\", ""}})) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    test::WriteBytes(sandbox.tmp() / "~0F0F.tmp", "another program's");

    EXPECT_TRUE(Recover());
    EXPECT_EQ(HostNow(), before);
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(sandbox.tmp())) {
      left.push_back(item.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"~0F0F.tmp"})
        << "only the dead installer's temporary file is removed";
  }
}

// Wine names the system's temporary files in lower-case hexadecimal
// ("~46ba.tmp"), and a dead installer's copy of its archive so named was never
// removed: only upper-case names were taken for the system's.
TEST_F(InstallFailureTest, ADeadInstallersCopyNamedInLowerCaseHexIsRemoved) {
  const std::string copy = MakeArchive({{"dummygadget\\", ""}});
  for (const char* name : {"~4abc.tmp", "~4ABD.tmp", "~4abe.TMP"}) {
    test::WriteBytes(sandbox.tmp() / name, copy);
  }
  test::WriteBytes(sandbox.tmp() / "~0f0f.tmp", "another program's");
  EXPECT_TRUE(Recover());
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(sandbox.tmp())) {
    left.push_back(item.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"~0f0f.tmp"});
}

DWORD AttributesOf(const fs::path& path) { return GetFileAttributesW(path.wstring().c_str()); }

// The names in the gadget's folder, our hidden backups among them.
std::vector<std::string> GadgetNames(const Sandbox& sandbox) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(sandbox.host() / "gadget" / "dummygadget")) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Overwriting a read-only file of the add-on reported success but left the
// journal and the read-only backup, and every later installation into the
// host failed; the new file lost the attribute. Now nothing is left, the new
// file is read-only as the old one was, and the next installation succeeds.
TEST_F(InstallFailureTest, AReadOnlyAddOnFileNoLongerBlocksTheHost) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  const fs::path file = sandbox.host() / "gadget/dummygadget/gadget.xml";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("installation " + std::to_string(round));
    view.answers = {MessageBoxResult::Yes};
    if (round == 1) {
      ASSERT_TRUE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    }
    std::string detail;
    ASSERT_TRUE(Install(&detail)) << detail;
    EXPECT_FALSE(fs::exists(sandbox.host() / kJournalName));
    EXPECT_EQ(GadgetNames(sandbox),
              (std::vector<std::string>{"added.txt", "gadget.xml", "settings.ini", "sub"}));
    EXPECT_EQ(test::ReadBytes(file), "<new/>");
    EXPECT_NE(AttributesOf(file) & FILE_ATTRIBUTE_READONLY, 0u);
  }
  SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A failed installation over a read-only file puts the old file back with
// its attribute.
TEST_F(InstallFailureTest, AFailedInstallationRestoresAReadOnlyFileWithItsAttribute) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  // The last file cannot be created: its folder is a file in the old version.
  test::WriteBytes(sandbox.host() / "gadget/dummygadget/sub", "a file");
  const fs::path file = sandbox.host() / "gadget/dummygadget/gadget.xml";
  ASSERT_TRUE(SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  const auto before = HostNow();
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_EQ(HostNow(), before);
  EXPECT_NE(AttributesOf(file) & FILE_ATTRIBUTE_READONLY, 0u);
  SetFileAttributesW(file.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A read-only or locked list failed with the cause "other" and left its
// backup and the journal: it fails before anything is kept, with its cause,
// and the host folder stays as it was to the byte. So does an add-on file
// that another program holds, told as in use rather than as access denied.
TEST_F(InstallFailureTest, AListOrFileThatIsReadOnlyOrHeldFailsWithItsCause) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  const fs::path list = sandbox.host() / kListFileName;
  const fs::path file = sandbox.host() / "gadget/dummygadget/gadget.xml";
  struct Case {
    const char* what;
    fs::path path;
    const char* cause;
    DWORD share;  // of the other program's handle; none for a read-only file
    bool lock;
  } cases[] = {
      {"read-only list", list, texts::kCauseReadOnly, 0xFFFFFFFF, false},
      {"list open without sharing", list, texts::kCauseInUse, 0, false},
      {"list with a locked range", list, texts::kCauseInUse,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
      {"add-on file open", file, texts::kCauseInUse, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareHost();
    const auto before = HostNow();
    HANDLE held = INVALID_HANDLE_VALUE;
    OVERLAPPED range{};
    if (c.share == 0xFFFFFFFF) {
      ASSERT_TRUE(SetFileAttributesW(c.path.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
      held = CreateFileW(c.path.wstring().c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      if (c.lock) {
        ASSERT_TRUE(LockFileEx(held, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range));
      }
    }
    std::string detail;
    EXPECT_FALSE(Install(&detail));
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(c.path.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(detail.find(c.path.filename().string()), std::string::npos) << detail;
    EXPECT_NE(detail.find(c.cause), std::string::npos) << detail;
    EXPECT_EQ(HostNow(), before);
  }
}

}  // namespace
}  // namespace tovik

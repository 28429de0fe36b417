// A failed or interrupted installation leaves the add-on's folder and the list
// as they were, and says which file failed and why.
// (A file-size limit and a killed installer: posix/.)
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

#include "app/application.h"
#include "app/installer.h"
#include "app/path_helpers.h"
#include "app/texts.h"
#include "package/install_journal.h"
#include "platform/replace_file.h"
#include "tests/app/installer_failure_fixture.h"
#include "tests/support/failing_disk.h"

namespace tovik {
namespace {

using test::FakeResources;
using test::InstallFailureTest;
using test::MakeArchive;
using test::Sandbox;
using test::ScriptedView;
namespace fs = std::filesystem;

TEST_F(InstallFailureTest, FailedExtractionLeavesTheFolderAndTheListAsTheyWere) {
  // The third file cannot be created: its folder is a file in the old version.
  test::WriteBytes(sandbox.host() / "gadget/dummygadget/sub", "a file");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\added.txt", "added"},
                             {"dummygadget\\sub\\x.txt", "x"}}));
  auto before = HostNow();
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_EQ(HostNow(), before);
  EXPECT_NE(
      detail.find(platform::DisplayPath(settings.destinationRoot + "dummygadget\\sub\\x.txt")),
      std::string::npos);
  EXPECT_NE(detail.find(texts::kCauseNotFound), std::string::npos);
  EXPECT_TRUE(fs::is_empty(sandbox.tmp()));
}

// Every call that the installation makes to the disk fails in turn. An
// installation that fails leaves the folder, the list and the record exactly
// as they were (an older record, or none); one that can do without the call
// (a look, the removal of a file of its own) leaves what the next start's
// recovery makes exactly the result of an installation that met no failure.
// No temporary or backup file is left.
TEST_F(InstallFailureTest, FailingAnyCallOfTheDiskLeavesTheFolderAndTheListAsTheyWere) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "with an older record" : "without a record");
    olderRecord = older;
    PrepareHost();
    const auto before = HostNow();
    std::string detail;
    test::FailingDisk counting;
    ASSERT_TRUE(Install(&detail, counting)) << detail;
    const auto after = HostNow();
    ASSERT_TRUE(fs::exists(sandbox.host() / ".tovik-installed" / "gadget-dummygadget.xml"));
    const int calls = counting.calls();
    ASSERT_GT(calls, 20);

    const int failed = FailEveryCall(
        calls, [&] { PrepareHost(); },
        [&](platform::Disk& through, std::string* detail) { return Install(detail, through); },
        before, after);
    RecordProperty(older ? "callsWithOlderRecord" : "calls", calls);
    RecordProperty(older ? "failedInstallationsWithOlderRecord" : "failedInstallations", failed);
  }
}

// Fault: a list that is there but is no list (empty, in UTF-16, garbage,
// nested past the parser's bound) was reported as one that could not be
// written. The failure names the list with the cause "unreadable", and the
// list and the add-on stay byte for byte.
TEST_F(InstallFailureTest, AListThatIsNoListIsReportedAsUnreadable) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string(test::kClockList)) utf16 += std::string{c, '\0'};
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<EnableGadgets>";
  const std::string lists[] = {"", utf16, std::string("\x89PNG\r\n\x1A\n\0\x01<\xFF>", 13), deep};
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  for (const std::string& list : lists) {
    PrepareHost();
    test::WriteBytes(sandbox.host() / "engadget.xml", list);
    const auto before = HostNow();
    std::string detail;
    EXPECT_FALSE(Install(&detail));
    EXPECT_EQ(HostNow(), before);
    EXPECT_NE(detail.find(platform::DisplayPath(settings.hostFolder + "engadget.xml")),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find(texts::kCauseUnreadable), std::string::npos) << detail;
  }
}

// The add-on root could not be created: the failure names it and its cause,
// where it used to go unnoticed until the extraction could not open it.
TEST_F(InstallFailureTest, AnAddOnRootThatCannotBeCreatedIsNamed) {
  fs::remove_all(sandbox.host() / "gadget");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""}, {"dummygadget\\gadget.xml", "<new/>"}}));
  auto before = HostNow();
  test::FailingDisk failing("CreateFolder", 1);
  std::string detail;
  EXPECT_FALSE(Install(&detail, failing));
  ASSERT_NE(failing.failed(), 0);
  EXPECT_EQ(HostNow(), before);
  EXPECT_NE(detail.find(platform::DisplayPath(RemoveTrailingChar(settings.destinationRoot, '\\'))),
            std::string::npos)
      << detail;
  EXPECT_NE(detail.find(texts::kCauseIoError), std::string::npos) << detail;
}

TEST_F(InstallFailureTest, NewAddOnRootAndListAreGoneAfterAFailure) {
  fs::remove_all(sandbox.host() / "gadget");
  fs::remove(sandbox.host() / "engadget.xml");
  resources.Add("BIN", 151, 1041,
                MakeArchive({{"dummygadget\\", ""},
                             {"dummygadget\\gadget.xml", "<new/>"},
                             {"dummygadget\\no\\x.txt", "x"}}));
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_TRUE(HostNow().empty());
}

// The copy of the archive goes to the temporary folder first; when no file
// can be made there, the failure names that folder and the cause, and nothing
// of the host is touched.
TEST_F(InstallFailureTest, TempFileFailureNamesTheTemporaryFolderAndTheCause) {
  resources.Add("BIN", 151, 1041, MakeArchive({{"dummygadget\\", ""}}));
  fs::remove_all(sandbox.tmp());
  auto before = HostNow();
  std::string detail;
  EXPECT_FALSE(Install(&detail));
  EXPECT_EQ(HostNow(), before);
  const std::string folder = platform::TempFolderPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(detail.find(platform::DisplayPath(RemoveTrailingChar(folder, '\\'))), std::string::npos)
      << detail;
  EXPECT_NE(detail.find(texts::kCauseNotFound), std::string::npos) << detail;
}

// A read-only or locked list failed with the cause "other", after its backup
// and the journal had been written: the list's check comes before anything
// is kept, names the list with its own cause, and leaves nothing behind.
TEST_F(InstallFailureTest, AReadOnlyOrLockedListFailsWithItsCauseBeforeItsBackup) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  const auto before = HostNow();
  const std::string list = settings.hostFolder + kListFileName;
  for (auto [problem, cause] : {std::pair{platform::FileProblem::ReadOnly, texts::kCauseReadOnly},
                                std::pair{platform::FileProblem::InUse, texts::kCauseInUse}}) {
    SCOPED_TRACE(ProblemWord(problem));
    PrepareHost();
    test::FailingDisk failing("CheckReplaceable", 1, problem);
    std::string detail;
    EXPECT_FALSE(Install(&detail, failing));
    ASSERT_NE(failing.failed(), 0);
    const auto& names = failing.names();
    for (const char* later : {"LinkFile", "BeginReplacement", "Look"}) {
      EXPECT_EQ(std::find(names.begin(), names.end(), later), names.end()) << later;
    }
    EXPECT_EQ(HostNow(), before);
    EXPECT_NE(detail.find(platform::DisplayPath(list)), std::string::npos) << detail;
    EXPECT_NE(detail.find(cause), std::string::npos) << detail;
  }
}

// A backup that could not be removed once the journal said done left the
// journal and was reported as installed. Removed again at once when it can
// be, it is; a journal that stays is reported, naming it and the cause, and
// the next start finishes it to the installed state.
TEST_F(InstallFailureTest, AnInstallationWhoseJournalStaysIsNotReportedAsInstalled) {
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  std::string detail;
  test::FailingDisk counting;
  ASSERT_TRUE(Install(&detail, counting)) << detail;
  const auto after = HostNow();
  // The removals before the commit's durable step are not the backups'.
  const auto& names = counting.names();
  auto durable = std::find(names.begin(), names.end(), "MakeDurable");
  ASSERT_NE(durable, names.end());
  const int firstDrop = static_cast<int>(std::count(names.begin(), durable, "RemoveFile")) + 1;

  for (bool stays : {false, true}) {
    SCOPED_TRACE(stays ? "the cause stays" : "the cause goes");
    PrepareHost();
    test::FailingDisk failing("RemoveFile", firstDrop, platform::FileProblem::InUse, stays);
    detail.clear();
    EXPECT_EQ(Install(&detail, failing), !stays);
    ASSERT_NE(failing.failed(), 0);
    if (stays) {
      EXPECT_TRUE(fs::exists(sandbox.host() / kJournalName));
      EXPECT_NE(detail.find(platform::DisplayPath(settings.hostFolder + kJournalName)),
                std::string::npos)
          << detail;
      EXPECT_NE(detail.find(texts::kCauseInUse), std::string::npos) << detail;
      EXPECT_TRUE(Recover());
    }
    EXPECT_EQ(HostNow(), after);
  }
}

}  // namespace
}  // namespace tovik

// The record of an installation: the lines of a success, a declined
// overwrite and a failed installation with its undoing, a record that cannot
// be written, and the JSON of texts and paths.
#include "app/install_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/install_settings.h"
#include "package/addon_version.h"
#include "platform/file.h"
#include "tests/app/installer_failure_fixture.h"
#include "tests/app/application_fixture.h"
#include "tests/support/failing_disk.h"

namespace tovik {
namespace {

using test::Action;
using test::MakeArchive;
namespace fs = std::filesystem;

// 2026-12-15 03:40:05.123 UTC.
std::chrono::system_clock::time_point FixedTime() {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(1797306005123));
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class InstallLogTest : public test::StartupTest {
 protected:
  // Runs the installer through disk with a record in memory; its lines
  // without the time field, the sandbox's host folder written as <host>.
  std::vector<std::string> RunRecorded(platform::Disk& disk) {
    std::vector<std::string> lines;
    JsonLinesLog log(
        [&](const std::string& line) {
          lines.push_back(line);
          return true;
        },
        FixedTime);
    DialogFrontEnd ui(view, processes);
    Application application(
        {resources, ui, windows, processes, mutexes, sandbox.registry, disk, &log});
    application.closeWaitMilliseconds = 20;
    application.startEvent.Word("version", "9.9");
    application.InitInstance();
    exitCode = application.exitCode();
    // The host folder as the record writes it, without its quotes.
    std::string host = JsonString(platform::LocalToDisplayText(
        platform::DisplayPath(platform::ProgramPath(sandbox.host().string()))));
    host = host.substr(1, host.size() - 2);
    const std::string time = "{\"t\":\"2026-12-15T03:40:05.123Z\",";
    for (std::string& line : lines) {
      EXPECT_EQ(line.substr(0, time.size()), time) << line;
      EXPECT_EQ(line.back(), '\n');
      // Separators become "/" (a backslash is written as "\\" in JSON), so
      // that one expectation holds on every platform.
      std::string masked = "{";
      size_t from = time.size(), end = line.size() - 1;
      while (from < end) {
        if (line.compare(from, host.size(), host) == 0) {
          masked += "<host>";
          from += host.size();
        } else if (line.compare(from, 2, "\\\\") == 0) {
          masked += '/';
          from += 2;
        } else {
          masked += line[from++];
        }
      }
      line = masked;
    }
    return lines;
  }

  void PrepareOldVersion() {
    fs::create_directories(sandbox.host() / "gadget/dummygadget");
    test::WriteBytes(sandbox.host() / "gadget/dummygadget/gadget.xml", "<old/>");
    test::WriteBytes(sandbox.host() / "engadget.xml",
                     "<?xml version=\"1.0\" encoding='Shift_JIS' ?><EnableGadgets/>");
  }

  platform::RealDisk realDisk;
  int exitCode = -1;
};

constexpr char kStart[] =
    R"({"event":"start","version":"9.9","resourcesIntact":true,"title":"Dummy",)"
    R"("dirname":"dummygadget","kind":"GADGET"})";
constexpr char kHostFound[] = R"({"event":"host","found":true,"folder":"<host>/"})";
constexpr char kLockTaken[] = R"({"event":"lock","result":"taken"})";
constexpr char kHostNotRunning[] = R"({"event":"hostClose","running":false})";
constexpr char kList[] = R"({"event":"list","path":"<host>/engadget.xml","name":"dummy"})";

// The lines of every run that reaches the installation: start, host, lock
// and host, followed by those given.
std::vector<std::string> AfterTheStart(std::vector<std::string> rest) {
  rest.insert(rest.begin(), {kStart, kHostFound, kLockTaken, kHostNotRunning});
  return rest;
}

TEST_F(InstallLogTest, SuccessRecordsEachStepInOrder) {
  sandbox.RegisterHost();
  view.actions = {Action::PressButton, Action::PressButton};
  std::vector<std::string> expected = AfterTheStart({
      R"({"event":"folder","path":"<host>/gadget","created":true})",
      kList,
      R"({"event":"folder","path":"<host>/gadget/dummygadget","created":true})",
      R"({"event":"file","path":"<host>/gadget/dummygadget/gadget.xml","size":4,"replaced":false})",
      R"({"event":"installRecord","path":"<host>/.tovik-installed/gadget-dummygadget.xml","files":1})",
      R"({"event":"outcome","result":"installed"})",
  });
  EXPECT_EQ(RunRecorded(realDisk), expected);
  EXPECT_EQ(exitCode, kExitInstalled);
}

TEST_F(InstallLogTest, DeclinedOverwriteRecordsTheQuestionAndItsAnswer) {
  sandbox.RegisterHost();
  PrepareOldVersion();
  view.answers = {MessageBoxResult::No};
  view.actions = {Action::PressButton, Action::PressButton};
  std::vector<std::string> lines = RunRecorded(realDisk);
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[3], kHostNotRunning);
  // The folder has no record: an older installer made it.
  EXPECT_PRED2(StartsWith, lines[4], R"({"event":"previousRecord","path":")");
  EXPECT_PRED2(EndsWith, lines[4], R"(","result":"missing"})");
  EXPECT_PRED2(StartsWith, lines[5], R"({"event":"question","about":"overwrite","text":"d)");
  EXPECT_PRED2(EndsWith, lines[5], R"(","answer":"no"})");
  EXPECT_EQ(lines[6],
            R"({"event":"outcome","result":"not installed","reason":"declined overwrite"})");
  EXPECT_EQ(test::ReadBytes(sandbox.host() / "gadget/dummygadget/gadget.xml"), "<old/>");
}

// A disk that fills up at the third file: the outcome names the cause and
// the file, after each step of the undoing.
TEST_F(InstallLogTest, FailureRecordsTheUndoingAndTheCauseWithItsFile) {
  sandbox.RegisterHost();
  PrepareOldVersion();
  resources.resources.erase({"BIN", 151, 1041});
  resources.Add("BIN", 151, 1041, test::UpdateArchive());
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::PressButton, Action::PressButton};
  test::FailingDisk disk("CreateNewFile", 3, platform::FileProblem::DiskFull);
  std::vector<std::string> lines = RunRecorded(disk);
  const std::string d = "<host>/gadget/dummygadget";
  std::vector<std::string> expected = {
      R"({"event":"folder","path":")" + d + R"(","created":false})",
      R"({"event":"file","path":")" + d + R"(/gadget.xml","size":6,"replaced":true})",
      R"({"event":"file","path":")" + d + R"(/added.txt","size":5,"replaced":false})",
      R"({"event":"folder","path":")" + d + R"(/sub","created":true})",
      R"({"event":"undo","action":"removed","path":")" + d + R"(/sub","done":true})",
      R"({"event":"undo","action":"removed","path":")" + d + R"(/added.txt","done":true})",
      R"({"event":"undo","action":"restored","path":")" + d + R"(/gadget.xml","done":true})",
      R"({"event":"undo","action":"restored","path":"<host>/engadget.xml","done":true})",
  };
  ASSERT_GE(lines.size(), 8 + expected.size()) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[4], R"({"event":"previousRecord","path":"<host>/.tovik-installed/gadget-dummygadget.xml","result":"missing"})");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end() - 1), expected);
  EXPECT_PRED2(StartsWith, lines.back(),
               R"({"event":"outcome","result":"failed","cause":"disk full","file":")" + d +
                   R"(/sub/x.txt","message":")");
  EXPECT_EQ(exitCode, kExitFailed);
  EXPECT_EQ(test::ReadBytes(sandbox.host() / "gadget/dummygadget/gadget.xml"), "<old/>");
}

// An archive that cannot be read fails before anything is asked or changed.
TEST_F(InstallLogTest, UnreadableArchiveIsAFailureWithNothingWritten) {
  sandbox.RegisterHost();
  resources.resources.erase({"BIN", 151, 1041});
  resources.Add("BIN", 151, 1041, "not an archive");
  view.actions = {Action::PressButton, Action::PressButton};
  std::vector<std::string> expected = AfterTheStart({
      R"({"event":"outcome","result":"failed","cause":"archive unreadable"})",
  });
  EXPECT_EQ(RunRecorded(realDisk), expected);
  EXPECT_EQ(exitCode, kExitFailed);
}

// Contents that fail their check, which runs beside the extraction: what
// was written is undone, and the outcome says why.
TEST_F(InstallLogTest, DamagedContentsAreUndoneAndNamedInTheOutcome) {
  sandbox.RegisterHost();
  resources.intact = false;
  view.actions = {Action::PressButton, Action::PressButton};
  std::vector<std::string> lines = RunRecorded(realDisk);
  ASSERT_FALSE(lines.empty());
  EXPECT_PRED2(StartsWith, lines.back(),
               R"({"event":"outcome","result":"failed","cause":"installer damaged","message":")");
  EXPECT_NE(
      std::find(
          lines.begin(), lines.end(),
          R"({"event":"undo","action":"removed","path":"<host>/gadget/dummygadget/gadget.xml","done":true})"),
      lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_EQ(exitCode, kExitFailed);
  EXPECT_FALSE(fs::exists(sandbox.host() / "gadget/dummygadget"));
}

TEST_F(InstallLogTest, StopsBeforeTheDialogAreRecordedWithTheirReason) {
  // No host: start, host not found, and why nothing was installed.
  view.actions = {Action::PressEnter};
  std::vector<std::string> lines = RunRecorded(realDisk);
  std::vector<std::string> expected = {
      kStart,
      R"({"event":"host","found":false,"problem":"not registered"})",
      R"({"event":"outcome","result":"not installed","reason":"no host"})",
  };
  EXPECT_EQ(lines, expected);

  // Another installation of the user, or of any account in the host folder,
  // holds a lock; or the host folder's lock cannot be made.
  sandbox.RegisterHost();
  struct Case {
    std::string lock;
    bool held;
    std::string event, reason;
  } cases[] = {
      {kInstallLockName, true, R"("result":"another installation","which":"user")",
       "another installation"},
      {HostFolderLock(), true, R"("result":"another installation","which":"host folder")",
       "another installation"},
      {HostFolderLock(), false, R"("result":"unavailable","which":"host folder")",
       "lock unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    mutexes = test::FakeMutexes();
    if (c.held) {
      mutexes.Hold(c.lock);
    } else {
      mutexes.unavailable = {c.lock};
    }
    expected = {
        kStart,
        kHostFound,
        R"({"event":"lock",)" + c.event + "}",
        R"({"event":"outcome","result":"not installed","reason":")" + c.reason + "\"}",
    };
    EXPECT_EQ(RunRecorded(realDisk), expected);
  }
}

// The record tells why a registered folder is no host.
TEST_F(InstallLogTest, NoHostRecordsWhyTheFolderIsNone) {
  test::WriteBytes(sandbox.root / "file", "");
  struct Case {
    std::string value, problem;
  } cases[] = {
      {"relative", "not absolute"},
      {(sandbox.root / "gone").string(), "missing"},
      {sandbox.host().string() + " ", "missing"},
      {(sandbox.root / "file").string(), "not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    sandbox.RegisterHost(c.value);
    view = test::ScriptedView();
    view.actions = {Action::PressEnter};
    std::vector<std::string> expected = {
        kStart,
        R"({"event":"host","found":false,"problem":")" + c.problem + R"("})",
        R"({"event":"outcome","result":"not installed","reason":"no host"})",
    };
    EXPECT_EQ(RunRecorded(realDisk), expected);
    EXPECT_EQ(exitCode, kExitNothingInstalled);
  }
}

// A folder where the record goes is told for what it is.
TEST_F(InstallLogTest, RecordThatIsAFolderIsToldSo) {
  std::vector<std::string> told;
  auto log = OpenInstallLogFile(sandbox.hostPath(),
                                [&](const std::string& problem) { told.push_back(problem); });
  log->Record(LogEvent("exit"));
  EXPECT_EQ(told,
            std::vector<std::string>{"log " + sandbox.host().string() + ": not a regular file"});
}

TEST_F(InstallLogTest, RunningHostRecordsTheQuestionTheAnswerAndTheClosing) {
  sandbox.RegisterHost();
  StartFakeHost();
  windows.onClose = [&] { StopFakeHost(); };
  view.answers = {MessageBoxResult::Yes};
  view.actions = {Action::PressButton, Action::PressButton};
  std::vector<std::string> lines = RunRecorded(realDisk);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_PRED2(StartsWith, lines[3], R"({"event":"question","about":"close host","text":")");
  EXPECT_EQ(
      lines[4],
      R"({"event":"hostClose","running":true,"answer":"yes","closed":true,"closeRequests":1})");
}

// A record that cannot be opened is told once, and the installation goes on.
TEST_F(InstallLogTest, UnwritableRecordIsToldOnceAndChangesNothingElse) {
  std::vector<std::string> told;
  std::unique_ptr<InstallLog> log =
      OpenInstallLogFile(platform::ProgramPath((sandbox.host() / "missing" / "log.jsonl").string()),
                         [&](const std::string& problem) { told.push_back(problem); });
  sandbox.RegisterHost();
  view.actions = {Action::PressButton, Action::PressButton};
  DialogFrontEnd ui(view, processes);
  Application application(
      {resources, ui, windows, processes, mutexes, sandbox.registry, realDisk, log.get()});
  application.InitInstance();
  EXPECT_EQ(application.exitCode(), kExitInstalled);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "log " + (sandbox.host() / "missing" / "log.jsonl").string() +
                         ": cannot open: not found");
}

// A record that fails part way stops there, and the failure is not retried.
TEST(JsonLinesLog, AWriteThatFailsEndsTheRecord) {
  int writes = 0;
  JsonLinesLog log([&](const std::string&) { return ++writes > 1 ? false : true; }, FixedTime);
  for (int i = 0; i < 4; ++i) log.Record(LogEvent("x"));
  EXPECT_EQ(writes, 2);
}

// Lines appended to a file: one object per line, after what was there.
TEST_F(InstallLogTest, RecordIsAppendedToTheFile) {
  const fs::path file = sandbox.host() / "log.jsonl";
  test::WriteBytes(file, "earlier\n");
  std::vector<std::string> told;
  for (int run = 0; run < 2; ++run) {
    auto log = OpenInstallLogFile(platform::ProgramPath(file.string()),
                                  [&](const std::string& problem) { told.push_back(problem); });
    log->Record(LogEvent("exit").Number("status", run));
  }
  EXPECT_TRUE(told.empty());
  std::string bytes = test::ReadBytes(file);
  EXPECT_EQ(bytes.substr(0, 8), "earlier\n");
  EXPECT_NE(bytes.find(R"("event":"exit","status":0})"
                       "\n{"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - 27), R"("event":"exit","status":1})"
                                             "\n");
}

TEST(JsonString, EscapesQuotesBackslashesControlsAndBrokenBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"\xE3\x82\xBF", "\"\xE3\x82\xBF\""},                          // タ as it is
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                  // beyond the BMP
      {"\x83\x5E", "\"\xEF\xBF\xBD^\""},                             // not UTF-8
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xE3\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << ::testing::PrintToString(c.in);
}

// The program's texts are Shift_JIS and its paths may hold anything a name
// may: both come out as UTF-8 in valid JSON.
TEST(LogEvent, TextsAndPathsBecomeUtf8Json) {
  LogEvent event("start");
  event
      .Text("title", "\x83\x5E\x83\x43\x83\x67\x83\x8B")  // タイトル in Shift_JIS
      .Path("path", platform::ProgramPath("a\"b\x01"
                                          "c\x83"))
      .Number("size", -1)
      .Flag("ok", true);
  EXPECT_EQ(event.fields(),
            ",\"title\":\"\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\","
            R"("path":"a\"b\u0001c)"
            "\xEF\xBF\xBD"
            R"(","size":-1,"ok":true)");
}

// How the installer was started; a downgrade and a removal are named only
// when asked for, so that an installation's start reads as before they existed.
TEST(StartEvent, NamesTheModeAndOnlyTheSwitchesGiven) {
  struct Case {
    StartMode mode;
    std::string fields;  // after the installer's path
  } cases[] = {
      {{}, R"(,"version":"1.0","mode":"interactive","overwrite":false)"},
      {{.silent = true, .overwrite = true}, R"(,"version":"1.0","mode":"silent","overwrite":true)"},
      {{.silent = true, .overwrite = true, .downgrade = true},
       R"(,"version":"1.0","mode":"silent","overwrite":true,"downgrade":true)"},
      {{.uninstall = true},
       R"(,"version":"1.0","mode":"interactive","overwrite":false,"uninstall":true)"},
      {{.silent = true, .uninstall = true},
       R"(,"version":"1.0","mode":"silent","overwrite":false,"uninstall":true)"},
  };
  // The path in the platform's own form.
  const std::string installer = LogEvent("start").Path("installer", "/a/setup").fields();
  for (const Case& c : cases) {
    EXPECT_EQ(StartEvent("/a/setup", "1.0", c.mode).fields(), installer + c.fields);
  }
}

// The add-on's version is named with the add-on, as its numbers; an add-on
// without one has no such field, as before versions existed.
TEST(CompleteStartEvent, NamesTheAddOnsVersionWhenItHasOne) {
  InstallSettings addOn;
  addOn.title = "Clock";
  addOn.dirname = "clock";
  addOn.kind = "GADGET";
  LogEvent start("start");
  EXPECT_EQ(CompleteStartEvent(start, &addOn).fields(),
            R"(,"resourcesIntact":true,"title":"Clock","dirname":"clock","kind":"GADGET")");
  addOn.version = ParseAddonVersion("01.10");
  LogEvent versioned("start");
  EXPECT_EQ(CompleteStartEvent(versioned, &addOn).fields(),
            R"(,"resourcesIntact":true,"title":"Clock","dirname":"clock","kind":"GADGET",)"
            R"("addonVersion":"1.10")");
}

TEST(UtcTimestamp, IsIsoWithMilliseconds) {
  using std::chrono::system_clock;
  EXPECT_EQ(UtcTimestamp(FixedTime()), "2026-12-15T03:40:05.123Z");
  EXPECT_EQ(UtcTimestamp(system_clock::time_point()), "1970-01-01T00:00:00.000Z");
  // The last millisecond of a leap year's last day.
  EXPECT_EQ(UtcTimestamp(system_clock::time_point(std::chrono::milliseconds(1735689599999))),
            "2024-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace tovik

/*
 * Builds the events of the installation record and writes them as lines of JSON. A builder
 * function starts a LogEvent, whose methods append each key and value to one string as finished
 * JSON text. Record of a JsonLinesLog puts the time and the event's name before that string and
 * hands the whole line to a write callback. OpenInstallLogFile supplies a callback that appends to
 * a file. Text in the local encoding is converted to UTF-8 on its way in, and after the first
 * failed write the log stays silent, so that logging does not stop an installation.
 */
#include "app/install_log.h"

#include <cstdio>
#include <utility>

#include "app/install_settings.h"
#include "platform/local_text.h"

namespace tovik {

namespace {

using Fields = std::string_view[];
// These lists name the keys an event may carry, in the order its builder adds them; an event may
// leave some out. LogEvent does not consult them, so a key added to a builder has to be added here
// by hand.
constexpr Fields kStartFields = {
    "installer",       "version", "mode",    "overwrite", "downgrade",   "uninstall",
    "resourcesIntact", "title",   "dirname", "kind",      "addonVersion"};
constexpr Fields kHostFields = {"found", "folder", "problem"};
constexpr Fields kLockFields = {"result", "which"};
constexpr Fields kQuestionFields = {"about", "text", "answer"};
constexpr Fields kHostCloseFields = {"running", "answer", "closed", "closeRequests"};
constexpr Fields kFolderFields = {"path", "created"};
constexpr Fields kListFields = {"path", "name", "removed"};
constexpr Fields kFileFields = {"path", "size", "replaced"};
constexpr Fields kInstallRecordFields = {"path", "files"};
constexpr Fields kPreviousRecordFields = {"path", "result", "reason", "version"};
constexpr Fields kFileRemovedFields = {"path"};
constexpr Fields kFileKeptFields = {"path", "why", "newDefault"};
constexpr Fields kRecoveryFields = {"journal", "result", "found", "setAsideAs", "cause", "file"};
constexpr Fields kUndoFields = {"action", "path", "done"};
constexpr Fields kOutcomeFields = {"result",  "cause",  "file",
                                   "message", "reason", "journalSetAside"};
constexpr Fields kExitFields = {"status", "milliseconds"};

// The rows have to stand in the order of the RecordEvent values, because the LogEvent constructor
// uses the value as an index. A row out of place would give events the wrong name without any
// error.
constexpr RecordEventSchema kSchema[] = {
    {RecordEvent::Start, "start", kStartFields},
    {RecordEvent::Host, "host", kHostFields},
    {RecordEvent::Lock, "lock", kLockFields},
    {RecordEvent::Question, "question", kQuestionFields},
    {RecordEvent::HostClose, "hostClose", kHostCloseFields},
    {RecordEvent::Folder, "folder", kFolderFields},
    {RecordEvent::List, "list", kListFields},
    {RecordEvent::File, "file", kFileFields},
    {RecordEvent::InstallRecord, "installRecord", kInstallRecordFields},
    {RecordEvent::PreviousRecord, "previousRecord", kPreviousRecordFields},
    {RecordEvent::FileRemoved, "fileRemoved", kFileRemovedFields},
    {RecordEvent::FileKept, "fileKept", kFileKeptFields},
    {RecordEvent::Recovery, "recovery", kRecoveryFields},
    {RecordEvent::Undo, "undo", kUndoFields},
    {RecordEvent::Outcome, "outcome", kOutcomeFields},
    {RecordEvent::Exit, "exit", kExitFields},
};

}  // namespace

std::span<const RecordEventSchema> RecordSchema() { return kSchema; }

LogEvent::LogEvent(RecordEvent event) : name_(kSchema[static_cast<size_t>(event)].name) {}

// The keys downgrade and uninstall are written only when true, so their absence means false;
// overwrite is written either way.
LogEvent StartEvent(const std::string& installer, std::string_view version, const StartMode& mode) {
  LogEvent start(RecordEvent::Start);
  start.Path("installer", installer)
      .Word("version", version)
      .Word("mode", mode.silent ? "silent" : "interactive")
      .Flag("overwrite", mode.overwrite);
  if (mode.downgrade) start.Flag("downgrade", true);
  if (mode.uninstall) start.Flag("uninstall", true);
  return start;
}

// Extends start itself and returns it. A null addOn records resourcesIntact as false and nothing
// about the add-on. Call it once per event: fields are appended without a look at those already
// there, so a second call would repeat the keys.
LogEvent& CompleteStartEvent(LogEvent& start, const InstallSettings* addOn) {
  start.Flag("resourcesIntact", addOn != nullptr);
  if (addOn == nullptr) return start;
  start.Text("title", addOn->title).Text("dirname", addOn->dirname).Text("kind", addOn->kind);
  if (addOn->version) start.Word("addonVersion", addOn->version->Text());
  return start;
}

// The event carries either the folder or the problem, never both; the argument that does not apply
// is ignored.
LogEvent HostEvent(bool found, const std::string& folder, std::string_view problem) {
  LogEvent host(RecordEvent::Host);
  host.Flag("found", found);
  if (found) return host.Path("folder", folder);
  return host.Word("problem", problem);
}

LogEvent LockEvent(std::string_view result, std::string_view which) {
  LogEvent lock(RecordEvent::Lock);
  lock.Word("result", result);
  if (!which.empty()) lock.Word("which", which);
  return lock;
}

LogEvent ListEvent(const std::string& path, const std::string& name) {
  LogEvent list(RecordEvent::List);
  return list.Path("path", path).Text("name", name);
}

LogEvent InstallRecordEvent(const std::string& path, size_t files) {
  LogEvent event(RecordEvent::InstallRecord);
  return event.Path("path", path).Number("files", static_cast<int64_t>(files));
}

// An empty reason and a null version leave their keys out. The version is copied into the event's
// text here, so the pointer need not outlive the call.
LogEvent PreviousRecordEvent(const std::string& path, std::string_view result,
                             std::string_view reason, const std::string* version) {
  LogEvent event(RecordEvent::PreviousRecord);
  event.Path("path", path).Word("result", result);
  if (!reason.empty()) event.Word("reason", reason);
  if (version != nullptr) event.Text("version", *version);
  return event;
}

LogEvent FileRemovedEvent(const std::string& path) {
  LogEvent event(RecordEvent::FileRemoved);
  return event.Path("path", path);
}

// With an empty newDefault the event has just path and why, as for a file kept because it was
// changed.
LogEvent FileKeptEvent(const std::string& path, std::string_view why,
                       const std::string& newDefault) {
  LogEvent event(RecordEvent::FileKept);
  event.Path("path", path).Word("why", why);
  if (!newDefault.empty()) event.Path("newDefault", newDefault);
  return event;
}

// Which fields follow the result depends on it: a failure has a cause and perhaps a file and
// message, a run that did nothing has a reason. A journal that was set aside is told with any
// result.
LogEvent OutcomeEvent(const Outcome& outcome, const std::string& journalSetAside) {
  LogEvent event(RecordEvent::Outcome);
  switch (outcome.result) {
    case Outcome::Result::Installed:
      event.Word("result", "installed");
      break;
    case Outcome::Result::Failed:
      event.Word("result", "failed").Word("cause", outcome.why);
      if (!outcome.file.empty()) event.Path("file", outcome.file);
      if (outcome.message) event.Text("message", *outcome.message);
      break;
    case Outcome::Result::NotInstalled:
      event.Word("result", "not installed").Word("reason", outcome.why);
      break;
    case Outcome::Result::Removed:
      event.Word("result", "removed");
      break;
    case Outcome::Result::NotRemoved:
      event.Word("result", "not removed").Word("reason", outcome.why);
      break;
  }
  if (!journalSetAside.empty()) event.Path("journalSetAside", journalSetAside);
  return event;
}

LogEvent ExitEvent(int status, int64_t milliseconds) {
  LogEvent exit(RecordEvent::Exit);
  return exit.Number("status", status).Number("milliseconds", milliseconds);
}

// The one place where fields grow. The key is quoted here, but json goes in as it is, so callers
// must pass a complete JSON value. Each field starts with a comma, which is right because Record
// always writes the time and the event's name before them.
LogEvent& LogEvent::Add(std::string_view key, std::string_view json) {
  fields_ += ',';
  fields_ += JsonString(key);
  fields_ += ':';
  fields_ += json;
  return *this;
}

// For text in the local encoding, such as titles and messages; it is converted first because
// JsonString expects UTF-8.
LogEvent& LogEvent::Text(std::string_view key, const std::string& local) {
  return Add(key, JsonString(platform::LocalToDisplayText(local)));
}

LogEvent& LogEvent::Path(std::string_view key, const std::string& path) {
  // The display form keeps the platform's separators; made UTF-8, a byte
  // that no character holds is shown as U+FFFD.
  return Add(key, JsonString(platform::LocalToDisplayText(platform::DisplayPath(path))));
}

// Takes the word without conversion, so it has to be UTF-8 already, as the fixed English words of
// the builders are.
LogEvent& LogEvent::Word(std::string_view key, std::string_view word) {
  return Add(key, JsonString(word));
}

LogEvent& LogEvent::Number(std::string_view key, int64_t value) {
  return Add(key, std::to_string(value));
}

LogEvent& LogEvent::Flag(std::string_view key, bool value) {
  return Add(key, value ? "true" : "false");
}

// Returns the text in quotes, with quotes, backslashes and control characters escaped. Line breaks
// become \n and \r, which keeps an event on a single line of the log.
std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    char32_t ignored;
    size_t n = platform::Utf8CharAt(utf8, i, &ignored);
    // A length of 0 means that no valid character starts here. That one byte becomes U+FFFD and
    // the scan moves on by one, so bad input neither stops the loop nor makes the output invalid
    // UTF-8.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      // Characters of several bytes are copied whole: their first byte is above 0x7F and so
      // matches none of the tests before.
      out.append(utf8.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past, also before 1970, so the time of day below is never negative:
  // one millisecond before the epoch gives 1969-12-31T23:59:59.999Z, where truncation towards zero
  // could not.
  auto milliseconds = floor<std::chrono::milliseconds>(when);
  auto day = floor<days>(milliseconds);
  year_month_day date(day);
  hh_mm_ss time(milliseconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()),
                int(time.subseconds().count()));
  return text;
}

// The returned words are string literals, so callers may keep the pointer. A value without a case
// of its own gets "other".
const char* ProblemWord(platform::FileProblem problem) {
  switch (problem) {
    case platform::FileProblem::DiskFull:
      return "disk full";
    case platform::FileProblem::TooLarge:
      return "too large";
    case platform::FileProblem::AccessDenied:
      return "access denied";
    case platform::FileProblem::ReadOnly:
      return "read-only";
    case platform::FileProblem::LinkInTheWay:
      return "link in the way";
    case platform::FileProblem::NotFound:
      return "not found";
    case platform::FileProblem::IoError:
      return "I/O error";
    case platform::FileProblem::InUse:
      return "in use";
    case platform::FileProblem::Unreadable:
      return "unreadable";
    case platform::FileProblem::NotEmpty:
      return "not empty";
    case platform::FileProblem::Other:
      break;
  }
  return "other";
}

void InstallLog::FolderWritten(const std::string& path, bool created) {
  Record(LogEvent(RecordEvent::Folder).Path("path", path).Flag("created", created));
}

// The checksum is accepted but not written to the record.
void InstallLog::FileWritten(const std::string& path, uint64_t size, uint32_t /*crc32*/,
                             bool replaced) {
  Record(LogEvent(RecordEvent::File)
             .Path("path", path)
             .Number("size", static_cast<int64_t>(size))
             .Flag("replaced", replaced));
}

// An action that is neither Removed nor Restored is written as "kept"; done is recorded whether
// the step succeeded or not.
void InstallLog::UndoStep(UndoAction action, const std::string& path, bool done) {
  const char* word = action == UndoAction::Removed    ? "removed"
                     : action == UndoAction::Restored ? "restored"
                                                      : "kept";
  Record(LogEvent(RecordEvent::Undo).Word("action", word).Path("path", path).Flag("done", done));
}

// The event is recorded after the box has closed, so that question and answer stand in one line.
// Any result other than Yes is written as "no", while the caller gets the result itself.
MessageBoxResult AskAndRecord(UserInterface& ui, InstallLog& log, const MessageBoxRequest& question,
                              std::string_view about) {
  MessageBoxResult answer = ui.ShowMessageBox(question);
  log.Record(LogEvent(RecordEvent::Question)
                 .Word("about", about)
                 .Text("text", question.text)
                 .Word("answer", answer == MessageBoxResult::Yes ? "yes" : "no"));
  return answer;
}

void JsonLinesLog::Record(const LogEvent& event) {
  // One failed write ends the log for good, so the record has no gap in its middle and the failure
  // is not reported again for each later event.
  if (failed_) return;
  // ExitEvent(0, 1200) gives, for example,
  // {"t":"1970-01-01T00:00:01.500Z","event":"exit","status":0,"milliseconds":1200} and a line
  // feed.
  std::string line = "{\"t\":" + JsonString(UtcTimestamp(clock_())) +
                     ",\"event\":" + JsonString(event.name()) + event.fields() + "}\n";
  failed_ = !write_(line);
}

// The caller gets a log object even when the file cannot be opened; the trouble goes to report, as
// text for the user, and the installation can go on without a file.
std::unique_ptr<InstallLog> OpenInstallLogFile(const std::string& path,
                                               std::function<void(const std::string&)> report) {
  // Shared because the callback below is stored as a std::function, which needs a copyable
  // callable; the file stays open as long as a copy of the callback lives.
  auto file = std::make_shared<platform::File>();
  const std::string shown = platform::NativePath(path);
  if (!file->OpenAppend(path)) {
    // Fetched right after the open, before GetItemInfo makes another platform call, so that it is
    // the open's own problem.
    const platform::FileProblem problem = platform::LastFileProblem();
    // The open neither followed a link nor opened anything but a regular
    // file; what stands there is told for what it is.
    platform::ItemInfo info;
    const bool seen = platform::GetItemInfo(path, &info);
    // If the item could not be examined, or is a regular file after all, the message falls back to
    // the problem of the open.
    report("log " + shown + ": " +
           (seen && info.kind == platform::ItemInfo::Kind::Link ? std::string("a link")
            : seen && info.kind != platform::ItemInfo::Kind::File
                ? std::string("not a regular file")
                : std::string("cannot open: ") + ProblemWord(problem)));
    return std::make_unique<InstallLog>();
  }
  // A line goes to the file in one write, and the system has it once the
  // write returns: no flush of our own, and no sync per line.
  auto write = [file, shown, report = std::move(report)](const std::string& line) {
    // The exception is turned into false here, which makes Record stop writing, and does not reach
    // the code that logged the event.
    try {
      file->Write(line.data(), line.size());
      return true;
    } catch (const platform::FileError& error) {
      report("log " + shown + ": " + error.cause() + ": " + ProblemWord(error.problem()));
      return false;
    }
  };
  return std::make_unique<JsonLinesLog>(write);
}

}  // namespace tovik

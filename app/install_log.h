// The record of one installation, for administrators who install on many
// machines and for users whose installation failed: one JSON object per line
// (JSON Lines), each with the time ("t", UTC with milliseconds), the event's
// name ("event") and its facts. The README lists the events and their fields.
// Writing the record never makes an installation fail.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/user_interface.h"
#include "package/install_observer.h"
#include "platform/file.h"

namespace tovik {

struct InstallSettings;

// The record's events, in the README's order.
enum class RecordEvent {
  Start,
  Host,
  Lock,
  Question,
  HostClose,
  Folder,
  List,
  File,
  InstallRecord,
  PreviousRecord,
  FileRemoved,
  FileKept,
  Recovery,
  Undo,
  Outcome,
  Exit
};

// An event's name and every field it may carry. The README's table of events
// is checked against these, so that a field is added to both or to neither.
struct RecordEventSchema {
  RecordEvent event;
  std::string_view name;
  std::span<const std::string_view> fields;
};
// Every event of the record, in the order of RecordEvent.
std::span<const RecordEventSchema> RecordSchema();

// One event: its name and its fields in the order they were added.
class LogEvent {
 public:
  explicit LogEvent(RecordEvent event);
  // An event of any name, for a sink's own tests.
  explicit LogEvent(std::string_view name) : name_(name) {}

  // A text of the program's own (local code page), in UTF-8.
  LogEvent& Text(std::string_view key, const std::string& local);
  // A program path, in the platform's own form (UTF-8, its separators).
  LogEvent& Path(std::string_view key, const std::string& path);
  // A word of the record's own vocabulary (ASCII), as it is.
  LogEvent& Word(std::string_view key, std::string_view word);
  LogEvent& Number(std::string_view key, int64_t value);
  LogEvent& Flag(std::string_view key, bool value);

  const std::string& name() const { return name_; }
  // The fields as JSON members, each preceded by a comma.
  const std::string& fields() const { return fields_; }

 private:
  LogEvent& Add(std::string_view key, std::string_view json);

  std::string name_;
  std::string fields_;
};

// The events' makers, one function each, so that each event's fields are
// written in one place (folder, file and undo are InstallLog's, question is
// AskAndRecord's). recovery and hostClose are filled in step by step by the
// one function that records each.

// How the installer was started, as its command line asked.
struct StartMode {
  bool silent = false;
  bool overwrite = false;
  bool downgrade = false;
  bool uninstall = false;
};

// start, first half: what only the program's caller knows (the program's
// path, its version, how it was started). downgrade and uninstall are named
// only when asked for, so that an installation's start reads as before.
LogEvent StartEvent(const std::string& installer, std::string_view version, const StartMode& mode);
// start, second half: resourcesIntact, and with intact resources the add-on's
// title, folder, kind and version (when it has one) from addOn (null: the
// resources are damaged).
LogEvent& CompleteStartEvent(LogEvent& start, const InstallSettings* addOn);
// host: whether the host folder was found, the folder or the problem.
LogEvent HostEvent(bool found, const std::string& folder, std::string_view problem);
// lock: the result, and unless the locks were taken which one was not.
LogEvent LockEvent(std::string_view result, std::string_view which);
// list: the enabled list's path and the name entered in it.
LogEvent ListEvent(const std::string& path, const std::string& name);
// installRecord: the path of the record of what was installed, once it is
// written, and how many files it lists.
LogEvent InstallRecordEvent(const std::string& path, size_t files);

// previousRecord: what an installation found of the previous one's record
// at path: result "found" with its version (when it has one), "missing",
// or "refused" or "unreadable" with the reason.
LogEvent PreviousRecordEvent(const std::string& path, std::string_view result,
                             std::string_view reason, const std::string* version);
// fileRemoved: a file of the previous installation that goes, unchanged
// since it was installed.
LogEvent FileRemovedEvent(const std::string& path);
// fileKept: a file that stays as the user left it, and why ("changed",
// "settings"); newDefault, when not empty, is where the new version's
// default of a settings file went.
LogEvent FileKeptEvent(const std::string& path, std::string_view why,
                       const std::string& newDefault);

// How an installation ended: installed; failed, with its cause (a word of
// the record), the file named and the message shown when there are ones; or
// not installed, with the reason. A removal ends removed, failed or not
// removed.
struct Outcome {
  enum class Result { Installed, Failed, NotInstalled, Removed, NotRemoved };
  static Outcome Installed() { return {}; }
  static Outcome Removed() { return {Result::Removed, {}, {}, std::nullopt}; }
  static Outcome NotRemoved(std::string_view reason) {
    return {Result::NotRemoved, reason, {}, std::nullopt};
  }
  static Outcome Failed(std::string_view cause, std::string file = {},
                        std::optional<std::string> message = std::nullopt) {
    return {Result::Failed, cause, std::move(file), std::move(message)};
  }
  static Outcome NotInstalled(std::string_view reason) {
    return {Result::NotInstalled, reason, {}, std::nullopt};
  }

  Result result = Result::Installed;
  std::string_view why;                // the cause, or the reason
  std::string file;                    // failed: the file named, if any
  std::optional<std::string> message;  // failed: the message shown (local)
};
// outcome, with the journal that start-up set aside (empty: none).
LogEvent OutcomeEvent(const Outcome& outcome, const std::string& journalSetAside);
// exit: the exit status and the time since the start.
LogEvent ExitEvent(int status, int64_t milliseconds);

// utf8 as a JSON string: quoted, with quotes, backslashes and control
// characters escaped. Bytes that belong to no UTF-8 character are written as
// U+FFFD, so that the line stays valid UTF-8.
std::string JsonString(std::string_view utf8);
// "2026-12-15T03:40:00.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point when);
// The problem in the record's words ("disk full", "access denied", ...).
const char* ProblemWord(platform::FileProblem problem);

// The record's sink. This one writes nothing, as an installation without a
// record does; the folders, files and undo steps that the installation
// reports become events.
class InstallLog : public InstallObserver {
 public:
  virtual void Record(const LogEvent& event) { (void)event; }

  void FolderWritten(const std::string& path, bool created) override;
  void FileWritten(const std::string& path, uint64_t size, uint32_t crc32, bool replaced) override;
  void UndoStep(UndoAction action, const std::string& path, bool done) override;
};

// Each event as one line of JSON, its line end included, handed to write.
// A write that fails is not tried again: the record ends there.
class JsonLinesLog : public InstallLog {
 public:
  using LineWriter = std::function<bool(const std::string& line)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit JsonLinesLog(LineWriter write, Clock clock = std::chrono::system_clock::now)
      : write_(std::move(write)), clock_(std::move(clock)) {}
  void Record(const LogEvent& event) override;

 private:
  LineWriter write_;
  Clock clock_;
  bool failed_ = false;
};

// Asks question through ui and records it, as the event "question" with
// about (what it is about), its text and the answer.
MessageBoxResult AskAndRecord(UserInterface& ui, InstallLog& log, const MessageBoxRequest& question,
                              std::string_view about);

// A JsonLinesLog appended to the file at path (a program path), which is
// created when missing; each line reaches the file as it is written, so a
// killed installer leaves a record that ends at its last event. A link at
// path is never followed, and only a regular file is written. A file that
// cannot be opened or written is told once to report, as "log FILE: cause"
// ("a link", "not a regular file", "cannot open: not found", ...), and
// nothing more is written.
std::unique_ptr<InstallLog> OpenInstallLogFile(const std::string& path,
                                               std::function<void(const std::string&)> report);

}  // namespace tovik

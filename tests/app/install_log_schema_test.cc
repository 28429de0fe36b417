// The record's schema against the README's table of events, and the events
// made from the schema against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/install_log.h"
#include "app/install_settings.h"
#include "package/addon_version.h"
#include "tests/support/file_bytes.h"

namespace tovik {
namespace {

// Every `quoted` word of text.
std::set<std::string> Quoted(const std::string& text) {
  std::set<std::string> words;
  // Backquotes are taken in pairs: one at 0 and 5 gives the four characters from 1, and the next
  // search starts at 6. A last one without a partner is dropped.
  for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open)) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    words.insert(text.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return words;
}

// The README's table of events: each event's name with the quoted words of
// its fields column.
std::map<std::string, std::set<std::string>> ReadmeEvents() {
  std::istringstream readme(test::ReadBytes(std::string(TOVIK_SOURCE_DIR) + "/README.md"));
  std::map<std::string, std::set<std::string>> events;
  std::string line;
  // The header has to match exactly; without it the loop reads to the end, and the empty map fails
  // the comparison with the schema.
  while (std::getline(readme, line) && line != "| event | fields |") {
  }
  std::getline(readme, line);  // |---|---|
  while (std::getline(readme, line) && line.starts_with("| `")) {
    // A row's first bar has no space before it, so the first match is the border between the
    // columns, at 8 for the event name file.
    const size_t split = line.find(" | ");
    const std::set<std::string> name = Quoted(line.substr(0, split));
    EXPECT_EQ(name.size(), 1u) << line;
    // Also keeps npos from reaching substr(split) below, which would throw.
    if (name.size() != 1 || split == std::string::npos) continue;
    EXPECT_TRUE(events.emplace(*name.begin(), Quoted(line.substr(split))).second)
        << "listed twice: " << *name.begin();
  }
  return events;
}

// The name has to be one that the schema declares, as the search has no result for a missing one.
const RecordEventSchema& SchemaOf(const std::string& name) {
  auto schema = RecordSchema();
  return *std::find_if(schema.begin(), schema.end(),
                       [&](const RecordEventSchema& event) { return event.name == name; });
}

// The keys of an event's fields, which are JSON members of words only.
std::vector<std::string> Keys(const LogEvent& event) {
  std::vector<std::string> keys;
  const std::string& fields = event.fields();
  // Each member begins with a comma: in ,"size":4,"replaced":false the first match is at 0, the
  // key runs from 2 up to the quote at 6, and the next match is at 9. A quote inside a text is
  // escaped and does not match, but a text's last comma would, so no value used here may end in
  // one.
  for (size_t at = fields.find(",\""); at != std::string::npos; at = fields.find(",\"", at + 1)) {
    const size_t end = fields.find("\":", at + 2);
    if (end != std::string::npos) keys.push_back(fields.substr(at + 2, end - at - 2));
  }
  return keys;
}

TEST(InstallLogSchema, ReadmeTableNamesEveryEventAndEachOfItsFields) {
  const auto readme = ReadmeEvents();
  std::set<std::string> declared;
  for (const RecordEventSchema& event : RecordSchema()) {
    declared.insert(std::string(event.name));
    auto row = readme.find(std::string(event.name));
    // Left to the comparison of names at the end, which also finds rows for undeclared events.
    // Fields are compared one way only: further quoted words in a row pass.
    if (row == readme.end()) continue;
    for (std::string_view field : event.fields) {
      EXPECT_TRUE(row->second.contains(std::string(field)))
          << "the README's " << event.name << " has no field " << field;
    }
  }
  std::set<std::string> listed;
  for (const auto& [name, fields] : readme) listed.insert(name);
  EXPECT_EQ(listed, declared);
}

TEST(InstallLogSchema, SchemaIsInTheOrderOfItsEvents) {
  auto schema = RecordSchema();
  for (size_t i = 0; i < schema.size(); ++i) {
    // An event's enum value is its index here, so a new event goes at the same place in both.
    EXPECT_EQ(static_cast<size_t>(schema[i].event), i) << schema[i].name;
    EXPECT_EQ(LogEvent(schema[i].event).name(), schema[i].name);
  }
}

// Every variant of the events made in one place carries only fields that its
// event declares.
TEST(InstallLogSchema, EventsCarryOnlyDeclaredFields) {
  InstallSettings addOn;
  addOn.title = "Clock";
  addOn.version = ParseAddonVersion("1.2");
  std::vector<LogEvent> events;
  LogEvent start = StartEvent("/a/setup", "1.0", {.silent = true});
  events.push_back(CompleteStartEvent(start, &addOn));
  LogEvent damaged = StartEvent("/a/setup", "1.0", {.overwrite = true});
  events.push_back(CompleteStartEvent(damaged, nullptr));
  // Downgrade and uninstall add their field only when set, so each needs a variant that sets it.
  events.push_back(StartEvent("/a/setup", "1.0",
                              {.silent = true, .overwrite = true, .downgrade = true}));
  events.push_back(StartEvent("/a/setup", "1.0", {.uninstall = true}));
  events.push_back(HostEvent(true, "/host/", "missing"));
  events.push_back(HostEvent(false, "", "missing"));
  events.push_back(LockEvent("taken", {}));
  events.push_back(LockEvent("unavailable", "host"));
  events.push_back(ListEvent("/host/engadget.xml", "Clock"));
  events.push_back(InstallRecordEvent("/host/.tovik-installed/gadget-Clock.xml", 2));
  events.push_back(OutcomeEvent(Outcome::Installed(), "/host/journal.aside"));
  events.push_back(OutcomeEvent(Outcome::Failed("disk full", "/host/f", "full"), ""));
  events.push_back(OutcomeEvent(Outcome::NotInstalled("cancelled"), ""));
  events.push_back(ExitEvent(0, 5));

  // Folder, file and undo events are made behind InstallLog's own methods, so they are caught in
  // Record. The vector is borrowed, and all steps must be added before the loop below walks it.
  class Capture : public InstallLog {
   public:
    explicit Capture(std::vector<LogEvent>* events) : events_(events) {}
    void Record(const LogEvent& event) override { events_->push_back(event); }

   private:
    std::vector<LogEvent>* events_;
  } capture(&events);
  capture.FolderWritten("/host/gadget/Clock", true);
  capture.FileWritten("/host/gadget/Clock/a", 1, 0, false);
  capture.UndoStep(UndoAction::Removed, "/host/gadget/Clock", true);

  for (const LogEvent& event : events) {
    const RecordEventSchema& schema = SchemaOf(event.name());
    ASSERT_EQ(schema.name, event.name());
    for (const std::string& key : Keys(event)) {
      // A declared field that no variant carries passes unnoticed, so a new optional field needs a
      // variant above.
      EXPECT_NE(std::find(schema.fields.begin(), schema.fields.end(), key), schema.fields.end())
          << event.name() << " carries the undeclared field " << key;
    }
  }
}

}  // namespace
}  // namespace tovik

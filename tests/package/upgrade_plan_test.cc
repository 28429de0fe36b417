// The decisions of an upgrade and of a removal over the previous record.
#include "package/upgrade_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tovik {
namespace {

using A = FileAction;
using K = FoundFile::Kind;

// The tests record every file with size 10 and kCrc, so these constants show what a look at the
// disk can yield against that record. kChanged differs only in the checksum, by one flipped bit,
// and kResized only in the size; a comparison that skipped either field would take one of them for
// unchanged.
constexpr uint32_t kCrc = 0x1234abcdu;
const FoundFile kAsRecorded{K::File, 10, kCrc};
const FoundFile kChanged{K::File, 10, kCrc ^ 1};
const FoundFile kResized{K::File, 11, kCrc};
const FoundFile kMissing{K::Missing, 0, 0};
const FoundFile kFolder{K::Other, 0, 0};
// A default FoundFile means that nobody looked, which must not pass for missing or unchanged:
// gone.ini below is missing and gets Write, while unsure.ini was not looked at and gets
// KeepAndWriteBeside.
const FoundFile kNotLooked{};

// "ソ" in Shift_JIS, whose second byte is that of a backslash.
const std::string kSo = "\x83\x5C";

// The key is the exact spelling, so config.ini and Config.ini stay two entries. A name planned
// twice fails the test but does not stop it, and the map keeps the first decision.
std::map<std::string, FileDecision> ByName(const FilePlan& plan) {
  std::map<std::string, FileDecision> out;
  for (const FileDecision& d : plan.files) {
    EXPECT_TRUE(out.emplace(d.name, d).second) << "twice in the plan: " << d.name;
  }
  return out;
}

TEST(UpgradePlan, DecidesEachFileByWhatTheRecordAndTheDiskSay) {
  const struct {
    const char* what;
    FoundFile now;  // what stands at the recorded name; Missing kind for an unrecorded one
    // Each row needs recorded or carried to be true. A row with neither would enter no list below,
    // and the lookup of its decision would fail.
    bool recorded;
    bool carried;
    const char* name;
    A action;
  } cases[] = {
      {"unchanged, carried again", kAsRecorded, true, true, "a.js", A::Write},
      {"changed, carried again", kChanged, true, true, "b.js", A::Write},
      {"unchanged, dropped", kAsRecorded, true, false, "old.js", A::Remove},
      {"changed in size, dropped", kResized, true, false, "resized.js", A::Keep},
      {"changed, dropped", kChanged, true, false, "edited.js", A::Keep},
      {"missing, dropped", kMissing, true, false, "deleted.js", A::Gone},
      {"missing, carried again", kMissing, true, true, "back.js", A::Write},
      {"now a folder, dropped", kFolder, true, false, "now-folder.js", A::Keep},
      {"now a folder, carried again", kFolder, true, true, "blocked.js", A::Blocked},
      {"not looked at, dropped", kNotLooked, true, false, "unknown.js", A::Keep},
      {"new file", kMissing, false, true, "new.js", A::Write},
      {"settings unchanged", kAsRecorded, true, true, "plain.ini", A::Write},
      {"settings changed", kChanged, true, true, "mine.ini", A::KeepAndWriteBeside},
      {"settings not looked at", kNotLooked, true, true, "unsure.ini", A::KeepAndWriteBeside},
      {"settings missing", kMissing, true, true, "gone.ini", A::Write},
      {"settings the add-on made, now carried", kChanged, false, true, "made.ini",
       A::KeepAndWriteBeside},
      {"settings new and absent", kMissing, false, true, "fresh.ini", A::Write},
      {"settings changed, dropped", kChanged, true, false, "dropped.ini", A::Keep},
      {"settings unchanged, dropped", kAsRecorded, true, false, "unused.ini", A::Remove},
  };
  // found runs parallel to previous.files and newFound to newFiles, matched by index, so each pair
  // must grow together.
  InstallRecord previous;
  std::vector<FoundFile> found, newFound;
  std::vector<std::string> newFiles;
  for (const auto& c : cases) {
    if (c.recorded) {
      previous.files.push_back({c.name, 10, kCrc});
      found.push_back(c.now);
    }
    if (c.carried) {
      newFiles.push_back(c.name);
      // A recorded name gets kNotLooked here, so its decision has to come from found. plain.ini
      // shows it: found says unchanged and Write is expected, whereas a decision from newFound
      // would treat it like unsure.ini and put the new file beside it.
      newFound.push_back(c.recorded ? kNotLooked : c.now);
    }
  }
  // The capitals in the pattern are deliberate, as every settings name in the table ends in
  // lower-case .ini and must match all the same.
  const FilePlan plan = PlanUpgrade(previous, found, newFiles, {}, newFound, {"*.INI"});
  const auto decisions = ByName(plan);
  for (const auto& c : cases) {
    auto d = decisions.find(c.name);
    // The assertion ends the test here, because the next line would otherwise dereference the end
    // iterator.
    ASSERT_NE(d, decisions.end()) << c.what;
    EXPECT_EQ(d->second.action, c.action) << c.what;
    if (c.action == A::KeepAndWriteBeside) {
      EXPECT_EQ(d->second.beside, std::string(c.name) + ".tovik-new") << c.what;
    }
  }
  // Files that the user made beside the record are in no plan: nothing
  // touches them.
  EXPECT_EQ(decisions.count("user.txt"), 0u);
  // Every row was found above, so an equal count also rules out decisions for names outside the
  // table. This needs the row names to be distinct.
  EXPECT_EQ(plan.files.size(), std::size(cases));
}

TEST(UpgradePlan, AFileRenamedByCaseLeavesItsOldSpellingFirst) {
  InstallRecord previous;
  previous.files = {{"config.ini", 10, kCrc},
                    {"main.js", 10, kCrc},
                    {"notes.ini", 10, kCrc},
                    {"gone.js", 10, kCrc}};
  const std::vector<std::string> newFiles = {"Config.ini", "MAIN.js", "Notes.ini"};
  const std::vector<FoundFile> found = {kAsRecorded, kChanged, kChanged, kMissing};
  // newFound is empty although three files are carried. Each differs from a recorded name only by
  // case, so its state comes from found: Config.ini gets a plain Write because config.ini is
  // unchanged.
  const FilePlan plan = PlanUpgrade(previous, found, newFiles, {}, {}, {"*.ini"});
  const auto d = ByName(plan);
  // Unchanged: the old spelling goes and the new one is written.
  EXPECT_EQ(d.at("config.ini").action, A::Remove);
  EXPECT_EQ(d.at("Config.ini").action, A::Write);
  // Changed but no settings file: the new version's file takes its place.
  EXPECT_EQ(d.at("main.js").action, A::Remove);
  EXPECT_EQ(d.at("MAIN.js").action, A::Write);
  // A settings file the user changed stays under its spelling, the new
  // default beside it.
  EXPECT_EQ(d.at("notes.ini").action, A::Keep);
  EXPECT_EQ(d.at("Notes.ini").action, A::KeepAndWriteBeside);
  EXPECT_EQ(d.at("Notes.ini").beside, "Notes.ini.tovik-new");
  EXPECT_EQ(d.at("gone.js").action, A::Gone);
  // Every removal comes before every write.
  bool written = false;
  // Where the file system ignores case, both spellings name one file. Removing config.ini after
  // writing Config.ini would delete the new version.
  for (const FileDecision& decision : plan.files) {
    if (decision.action == A::Write) written = true;
    EXPECT_FALSE(written && decision.action == A::Remove) << decision.name;
  }
}

TEST(UpgradePlan, OffersOnlyRecordedFoldersThatTheNewVersionDoesNotUseDeepestFirst) {
  InstallRecord previous;
  // img is in use as the parent of img\a.png, IMG2 through the new folder img2, and keep\made
  // through Keep\Made\x.js, the last two only when case is ignored. The three old folders remain,
  // children first, since a parent can be empty only once its subfolders are gone.
  previous.folders = {"old", "old\\deep", "old\\deep\\er", "img", "IMG2", "keep\\made"};
  const FilePlan plan =
      PlanUpgrade(previous, {}, {"img\\a.png", "Keep\\Made\\x.js"}, {"img2"}, {}, {});
  EXPECT_EQ(plan.foldersToRemoveWhenEmpty,
            (std::vector<std::string>{"old\\deep\\er", "old\\deep", "old"}));
  EXPECT_FALSE(plan.removeAddonFolderWhenEmpty);
}

TEST(RemovalPlan, RemovesOnlyWhatIsUnchangedAndOffersEveryRecordedFolder) {
  InstallRecord record;
  record.files = {{"a.js", 10, kCrc}, {"b.js", 10, kCrc}, {"c.ini", 10, kCrc},
                  {"d.js", 10, kCrc}, {"e.js", 10, kCrc}, {"f.js", 10, kCrc}};
  record.folders = {"img", "img\\sub"};
  record.madeAddonFolder = true;
  // Five findings stand against six recorded files, so f.js at index 5 has none and must be kept,
  // not removed. No settings patterns are passed, so the unchanged c.ini goes like any other file.
  const FilePlan plan =
      PlanRemoval(record, {kAsRecorded, kChanged, kAsRecorded, kMissing, kFolder});
  const auto d = ByName(plan);
  EXPECT_EQ(d.at("a.js").action, A::Remove);
  EXPECT_EQ(d.at("b.js").action, A::Keep);
  EXPECT_EQ(d.at("c.ini").action, A::Remove);
  EXPECT_EQ(d.at("d.js").action, A::Gone);
  EXPECT_EQ(d.at("e.js").action, A::Keep);
  EXPECT_EQ(d.at("f.js").action, A::Keep);  // not looked at
  EXPECT_EQ(plan.foldersToRemoveWhenEmpty, (std::vector<std::string>{"img\\sub", "img"}));
  EXPECT_TRUE(plan.removeAddonFolderWhenEmpty);
  record.madeAddonFolder = false;
  // The empty findings are allowed here too; the answer for the add-on folder follows
  // madeAddonFolder alone.
  EXPECT_FALSE(PlanRemoval(record, {}).removeAddonFolderWhenEmpty);
}

TEST(SettingsPatterns, MatchWholeNamesLettersFoldedStarsWithinOneFolder) {
  const struct {
    const char* pattern;
    std::string name;
    bool matches;
  } cases[] = {
      {"*.ini", "config.ini", true},
      {"*.ini", "CONFIG.INI", true},
      {"*.ini", "conf\\config.ini", false},
      {"conf\\*.ini", "Conf\\a.ini", true},
      {"conf\\*", "conf\\sub\\a.ini", false},
      {"conf\\*\\*", "conf\\sub\\a.ini", true},
      {"?.ini", "a.ini", true},
      {"?.ini", "ab.ini", false},
      {"?.ini", kSo + ".ini", true},  // one double-byte character
      {"*.ini", kSo + ".ini", true},  // its second byte is no separator
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"settings.xml", "settings.xml.bak", false},
      {"*", "", true},
      {"", "a", false},
  };
  // The rows with kSo hold only if matching steps by character: "?" has to cover both bytes 83 5C,
  // and the 5C must not end the reach of "*" as a separator would.
  for (const auto& c : cases) {
    EXPECT_EQ(IsSettingsFile(c.name, {c.pattern}), c.matches) << c.pattern << " / " << c.name;
  }
  // One matching pattern is enough, wherever it stands in the list, and an empty list matches
  // nothing.
  EXPECT_TRUE(IsSettingsFile("b.cfg", {"*.ini", "*.cfg"}));
  EXPECT_FALSE(IsSettingsFile("b.cfg", {}));
}

}  // namespace
}  // namespace tovik

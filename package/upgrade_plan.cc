#include "package/upgrade_plan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "package/pack_names.h"
#include "package/user_file_patterns.h"

namespace tovik {
namespace {

FoundFile At(const std::vector<FoundFile>& found, size_t i) {
  return i < found.size() ? found[i] : FoundFile{};
}

bool Unchanged(const RecordedFile& recorded, const FoundFile& now) {
  return now.kind == FoundFile::Kind::File && now.size == recorded.size &&
         now.crc32 == recorded.crc32;
}

// What becomes of a recorded file that nothing new is written over.
FileAction ForRecorded(const RecordedFile& recorded, const FoundFile& now) {
  if (now.kind == FoundFile::Kind::Missing) return FileAction::Gone;
  return Unchanged(recorded, now) ? FileAction::Remove : FileAction::Keep;
}

// The folded keys of every folder that holds name, name's own when it is a
// folder.
void AddFolderKeys(const std::string& name, bool folder, std::unordered_set<std::string>* keys) {
  for (std::string key = folder ? NameKey(name) : ParentKey(name); !key.empty();
       key = ParentKey(key)) {
    keys->insert(key);
  }
}

std::vector<std::string> DeepestFirst(std::vector<std::string> folders) {
  auto depth = [](const std::string& name) { return SplitName(NameKey(name, false)).size(); };
  // The order is total, so a plain sort gives the one order.
  std::sort(folders.begin(), folders.end(), [&](const std::string& a, const std::string& b) {
    const size_t da = depth(a), db = depth(b);
    return da != db ? da > db : a < b;
  });
  return folders;
}

}  // namespace

bool IsSettingsFile(std::string_view name, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return UserFileMatches(pattern, name); });
}

FilePlan PlanUpgrade(const InstallRecord& previous, const std::vector<FoundFile>& found,
                     const std::vector<std::string>& newFiles,
                     const std::vector<std::string>& newFolders,
                     const std::vector<FoundFile>& newFound,
                     const std::vector<std::string>& patterns) {
  std::unordered_map<std::string, size_t> recordedByKey;
  for (size_t i = 0; i < previous.files.size(); ++i) {
    recordedByKey.emplace(NameKey(previous.files[i].name), i);
  }
  std::unordered_map<std::string, size_t> carriedByKey;
  for (size_t i = 0; i < newFiles.size(); ++i) carriedByKey.emplace(NameKey(newFiles[i]), i);

  FilePlan plan;
  // The recorded files that nothing is written over under their own spelling.
  for (size_t i = 0; i < previous.files.size(); ++i) {
    const RecordedFile& recorded = previous.files[i];
    const FoundFile now = At(found, i);
    auto carried = carriedByKey.find(NameKey(recorded.name));
    if (carried == carriedByKey.end()) {
      plan.files.push_back({recorded.name, ForRecorded(recorded, now), {}});
    } else if (newFiles[carried->second] != recorded.name) {
      // Renamed by case: the old spelling goes before the new one is
      // written, so that one file of the new spelling is left on either
      // system; a settings file that the user changed stays as it is.
      FileAction action = ForRecorded(recorded, now);
      if (action == FileAction::Keep && now.kind == FoundFile::Kind::File &&
          !IsSettingsFile(newFiles[carried->second], patterns)) {
        action = FileAction::Remove;
      }
      plan.files.push_back({recorded.name, action, {}});
    }
  }
  // Removals come first in the plan, whatever order the record had, the rest
  // in the record's order. (Built anew rather than by std::stable_partition,
  // whose temporary buffer the address sanitizer of this toolchain takes for
  // memory freed the wrong way.)
  std::vector<FileDecision> ordered;
  ordered.reserve(plan.files.size());
  for (bool removal : {true, false}) {
    for (FileDecision& d : plan.files) {
      if ((d.action == FileAction::Remove) == removal) ordered.push_back(std::move(d));
    }
  }
  plan.files = std::move(ordered);

  for (size_t i = 0; i < newFiles.size(); ++i) {
    const std::string& name = newFiles[i];
    const bool settings = IsSettingsFile(name, patterns);
    auto recordedAt = recordedByKey.find(NameKey(name));
    FoundFile now = At(newFound, i);
    const RecordedFile* recorded = nullptr;
    if (recordedAt != recordedByKey.end()) {
      recorded = &previous.files[recordedAt->second];
      now = At(found, recordedAt->second);
    }
    FileDecision decision{name, FileAction::Write, {}};
    if (now.kind == FoundFile::Kind::Other) {
      decision.action = FileAction::Blocked;
    } else if (settings && now.kind != FoundFile::Kind::Missing &&
               (recorded == nullptr || !Unchanged(*recorded, now))) {
      // The user's settings (changed, or made where the old version had
      // none, or not known to be unchanged) stay; the default goes beside.
      decision.action = FileAction::KeepAndWriteBeside;
      decision.beside = name + std::string(kNewDefaultSuffix);
      if (!NameCanBeCreated(decision.beside)) {
        decision.action = FileAction::Keep;
        decision.beside.clear();
      }
    }
    plan.files.push_back(std::move(decision));
  }

  std::unordered_set<std::string> needed;
  for (const std::string& name : newFiles) AddFolderKeys(name, false, &needed);
  for (const std::string& name : newFolders) AddFolderKeys(name, true, &needed);
  std::vector<std::string> folders;
  for (const std::string& folder : previous.folders) {
    if (needed.count(NameKey(folder)) == 0) folders.push_back(folder);
  }
  plan.foldersToRemoveWhenEmpty = DeepestFirst(std::move(folders));
  return plan;
}

FilePlan PlanRemoval(const InstallRecord& record, const std::vector<FoundFile>& found) {
  FilePlan plan;
  for (size_t i = 0; i < record.files.size(); ++i) {
    plan.files.push_back({record.files[i].name, ForRecorded(record.files[i], At(found, i)), {}});
  }
  plan.foldersToRemoveWhenEmpty = DeepestFirst(record.folders);
  plan.removeAddonFolderWhenEmpty = record.madeAddonFolder;
  return plan;
}

}  // namespace tovik

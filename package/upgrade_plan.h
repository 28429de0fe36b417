// What an upgrade and a removal do with each file of an add-on's folder,
// decided from the previous installation's record, the new add-on's files
// and what the record's files are now. Pure functions: the caller looks at
// the disk and acts on the plan through the journal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/install_record.h"

namespace tovik {

// The name under which an upgrade writes the new default of a settings file
// that the user changed, beside the user's own.
inline constexpr std::string_view kNewDefaultSuffix = ".tovik-new";

// What stands now at a name of the add-on's folder.
struct FoundFile {
  enum class Kind {
    NotLookedAt,  // unknown: treated as the user's
    Missing,
    File,
    Other,  // a folder, a link or anything else: never the installation's
  };
  Kind kind = Kind::NotLookedAt;
  uint64_t size = 0;
  uint32_t crc32 = 0;
};

// True when name (relative to the add-on's folder) is one of the settings
// files that patterns name: a pattern is matched against the whole name,
// letters folded as Windows folds them, "*" standing for any characters but
// a separator and "?" for one character.
[[nodiscard]] bool IsSettingsFile(std::string_view name, const std::vector<std::string>& patterns);

enum class FileAction {
  Write,               // the new add-on's file is written (anew, or over the old one)
  Remove,              // the installation's file, unchanged since and not wanted any more
  Keep,                // left as it is: the user changed or made it, or nothing is known of it
  KeepAndWriteBeside,  // the user's settings file stays; the new default goes to beside
  Blocked,             // something that is not a file stands where the new add-on has one
  Gone,                // a recorded file that is not there any more: nothing to do
};

struct FileDecision {
  std::string name;  // as the new add-on spells it, else as recorded
  FileAction action = FileAction::Keep;
  std::string beside;  // for KeepAndWriteBeside: name + kNewDefaultSuffix
};

struct FilePlan {
  // The recorded files first (each Remove before any Write, so that a file
  // renamed by case leaves its old spelling first), then the new add-on's.
  std::vector<FileDecision> files;
  // Folders that the installation made and that nothing of the new add-on
  // lies in, deepest first: each goes when it is empty after the removals,
  // and stays otherwise.
  std::vector<std::string> foldersToRemoveWhenEmpty;
  // For a removal: whether the add-on's folder itself goes when empty.
  bool removeAddonFolderWhenEmpty = false;
};

// found holds what stands now at each of previous.files, in the same order
// (a shorter list leaves the rest not looked at). newFiles and newFolders are
// the new add-on's items; newFound what stands now at each of newFiles, in
// the same order (may be short as well), read only for a name that the
// record lacks. A new file
// matches a recorded one when their names fold alike (they are one file on
// Windows); the new spelling wins. patterns are the new add-on's settings
// patterns.
FilePlan PlanUpgrade(const InstallRecord& previous, const std::vector<FoundFile>& found,
                     const std::vector<std::string>& newFiles,
                     const std::vector<std::string>& newFolders,
                     const std::vector<FoundFile>& newFound,
                     const std::vector<std::string>& patterns);

// The removal of the add-on: its unchanged recorded files go, the rest
// stays; found as for PlanUpgrade.
FilePlan PlanRemoval(const InstallRecord& record, const std::vector<FoundFile>& found);

}  // namespace tovik

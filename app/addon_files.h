// The files of an installed add-on as an upgrade or a removal sees them:
// what stands now at each recorded name, and the plan's removals carried
// out through the journal.
#pragma once

#include <string>
#include <vector>

#include "app/install_log.h"
#include "package/install_journal.h"
#include "package/upgrade_plan.h"
#include "platform/disk.h"

namespace tovik {

// Looks for the record of the add-on (kind, dirname) that an earlier
// installation left below hostFolder (ending in a separator) and tells log
// what it found; record is filled when it is Found, problem when it Failed.
RecordLookup LookForRecord(platform::Disk& disk, const std::string& hostFolder, AddonKind kind,
                           const std::string& dirname, InstallLog& log, InstallRecord* record,
                           platform::FileProblem* problem);

// Where a plan's step stopped.
struct PlanFailure {
  std::string path;
  platform::FileProblem problem = platform::FileProblem::Other;
};

// What stands now at each of names (relative to the add-on's folder, a
// program path) into found, never through a link: a regular file with its
// size and the CRC-32 of its bytes, nothing, or something else. A file that
// the user may not read is not looked at (the plan keeps it as the user's).
// Without the folder every name is missing. False, with failure set, when
// an item could not be looked at or read for another reason: nothing can
// be decided about it.
[[nodiscard]] bool LookAtFiles(platform::Disk& disk, const std::string& folder,
                               const std::vector<std::string>& names,
                               std::vector<FoundFile>* found, PlanFailure* failure);

// Carries out the removals of plan below the journal's root (root, a
// program path; the add-on's folder is root + "\" + dirname): each file
// that goes leaves its name for a backup, announced first, and is told to
// log; each kept file is told as well. Then the folders that the plan
// empties are noted to go once the journal is kept. False, with failure
// set, when a file could not be moved; the journal undoes what was done.
[[nodiscard]] bool CarryOutRemovals(platform::Disk& disk, InstallJournal& journal,
                                    const std::string& root, const std::string& dirname,
                                    const FilePlan& plan, InstallLog& log, PlanFailure* failure);

// The folders that plan empties, and the add-on's own folder when the plan
// removes it, noted in journal to go when empty once it is kept.
void NoteEmptiedFolders(InstallJournal& journal, const std::string& dirname, const FilePlan& plan);

}  // namespace tovik
